#include "scripted_accessibility.hpp"

#include <algorithm>

namespace orvane {

namespace {

class ScriptedElementReference final : public ElementReference {
public:
    explicit ScriptedElementReference(int id) : id_(id) {}
    bool equals(const ElementReference& other) const override
    {
        const auto* scripted = dynamic_cast<const ScriptedElementReference*>(&other);
        return scripted && scripted->id_ == id_;
    }
    std::size_t hash() const override { return std::hash<int>()(id_); }
    int id() const { return id_; }

private:
    int id_;
};

} // namespace

ScriptedNode::ScriptedNode(std::string role)
{
    attributes_.emplace("AXRole", std::move(role));
}

ScriptedNode& ScriptedNode::key(std::string key)
{
    key_ = std::move(key);
    return *this;
}

ScriptedNode& ScriptedNode::frame(double x, double y, double width, double height)
{
    attribute("AXPosition", Point{x, y});
    return attribute("AXSize", Size{width, height});
}

ScriptedNode& ScriptedNode::attribute(std::string name, AccessibilityValue value)
{
    references_.erase(name);
    attributes_.insert_or_assign(std::move(name), std::move(value));
    return *this;
}

ScriptedNode& ScriptedNode::elements(std::string name, std::vector<std::string> keys)
{
    attributes_.erase(name);
    singleReferences_.erase(name);
    references_.insert_or_assign(std::move(name), std::move(keys));
    return *this;
}

ScriptedNode& ScriptedNode::elementRef(std::string name, std::string key)
{
    elements(name, {std::move(key)});
    singleReferences_.insert(std::move(name));
    return *this;
}

ScriptedNode& ScriptedNode::failing(std::string name)
{
    failing_.insert(std::move(name));
    return *this;
}

ScriptedNode& ScriptedNode::noValue(std::string name)
{
    noValue_.insert(std::move(name));
    return *this;
}

ScriptedNode& ScriptedNode::unadvertised(std::string name)
{
    unadvertised_.insert(std::move(name));
    return *this;
}

ScriptedNode& ScriptedNode::attributeNamesFail()
{
    attributeNamesFail_ = true;
    return *this;
}

ScriptedNode& ScriptedNode::actions(std::vector<std::string> names)
{
    actions_ = std::move(names);
    return *this;
}

ScriptedNode& ScriptedNode::settable(std::string name)
{
    settable_.insert(std::move(name));
    return *this;
}

ScriptedNode& ScriptedNode::writeFails(std::string name)
{
    settable_.insert(name);
    writeFails_.insert(std::move(name));
    return *this;
}

ScriptedNode& ScriptedNode::writeTakesEffectButFails(std::string name)
{
    settable_.insert(name);
    writeTakesEffectButFails_.insert(std::move(name));
    return *this;
}

ScriptedNode& ScriptedNode::unresponsive()
{
    unresponsive_ = true;
    return *this;
}

ScriptedNode& ScriptedNode::child(ScriptedNode node)
{
    children_.push_back(std::move(node));
    return *this;
}

ScriptedNode& ScriptedNode::children(std::vector<ScriptedNode> nodes)
{
    for (auto& node : nodes)
        children_.push_back(std::move(node));
    return *this;
}

ScriptedAccessibility::ScriptedAccessibility()
{
    State systemWide;
    systemWide.node = ScriptedNode("AXSystemWide");
    states_.push_back(std::move(systemWide));
    systemWideId_ = 0;
}

int ScriptedAccessibility::install(ScriptedNode node, std::int32_t pid, int parent)
{
    const int id = static_cast<int>(states_.size());
    auto children = std::move(node.children_);
    node.children_.clear();
    if (!node.key_.empty())
        keys_[node.key_] = id;
    State state;
    state.id = id;
    state.pid = pid;
    state.parent = parent;
    state.node = std::move(node);
    states_.push_back(std::move(state));
    std::vector<int> childIds;
    for (auto& child : children)
        childIds.push_back(install(std::move(child), pid, id));
    states_[static_cast<std::size_t>(id)].children = std::move(childIds);
    return id;
}

Element ScriptedAccessibility::addApplication(std::int32_t pid, std::string name, std::vector<ScriptedNode> windows)
{
    std::lock_guard guard(lock_);
    ScriptedNode application("AXApplication");
    application.title(std::move(name));
    application.children(std::move(windows));
    const int id = install(std::move(application), pid, -1);
    applications_[pid] = id;
    registered_.insert(pid);
    return handle(id);
}

Element ScriptedAccessibility::handle(int id) const
{
    return Element(std::make_shared<ScriptedElementReference>(id));
}

Element ScriptedAccessibility::element(std::string_view key) const
{
    std::lock_guard guard(lock_);
    auto found = keys_.find(key);
    return found == keys_.end() ? Element() : handle(found->second);
}

ScriptedAccessibility::State* ScriptedAccessibility::stateOf(const Element& element)
{
    const auto* reference = element.as<ScriptedElementReference>();
    if (!reference || reference->id() < 0 || static_cast<std::size_t>(reference->id()) >= states_.size())
        return nullptr;
    return &states_[static_cast<std::size_t>(reference->id())];
}

const ScriptedAccessibility::State* ScriptedAccessibility::stateOf(const Element& element) const
{
    return const_cast<ScriptedAccessibility*>(this)->stateOf(element);
}

void ScriptedAccessibility::setAttribute(const Element& element, std::string name, AccessibilityValue value)
{
    std::lock_guard guard(lock_);
    if (auto* state = stateOf(element)) {
        state->node.attribute(std::move(name), std::move(value));
        ++changes_[state->pid];
    }
}

void ScriptedAccessibility::removeAttribute(const Element& element, std::string_view name)
{
    std::lock_guard guard(lock_);
    if (auto* state = stateOf(element)) {
        if (auto found = state->node.attributes_.find(name); found != state->node.attributes_.end())
            state->node.attributes_.erase(found);
        if (auto found = state->node.references_.find(name); found != state->node.references_.end())
            state->node.references_.erase(found);
        ++changes_[state->pid];
    }
}

void ScriptedAccessibility::setAnnouncesChanges(bool announces)
{
    std::lock_guard guard(lock_);
    announcesChanges_ = announces;
}

int ScriptedAccessibility::announcementWaits() const
{
    std::lock_guard guard(lock_);
    return announcementWaits_;
}

std::optional<std::uint64_t> ScriptedAccessibility::announcementPosition(std::int32_t pid)
{
    std::lock_guard guard(lock_);
    if (!announcesChanges_)
        return std::nullopt;
    return changes_[pid];
}

bool ScriptedAccessibility::waitForAnnouncement(std::int32_t pid, std::uint64_t position, std::chrono::milliseconds bound)
{
    (void)bound;
    std::lock_guard guard(lock_);
    ++announcementWaits_;
    return announcesChanges_ && changes_[pid] > position;
}

void ScriptedAccessibility::setFocusedApplication(std::int32_t pid)
{
    std::lock_guard guard(lock_);
    focusedApplication_ = pid;
}

void ScriptedAccessibility::setTrusted(bool trusted)
{
    std::lock_guard guard(lock_);
    trusted_ = trusted;
}

void ScriptedAccessibility::onAction(const Element& element, std::string action, std::function<void()> effect)
{
    addEffect(effects_, element, std::move(action), std::move(effect));
}

void ScriptedAccessibility::onSetAttribute(const Element& element, std::string name, std::function<void()> effect)
{
    addEffect(setEffects_, element, std::move(name), std::move(effect));
}

void ScriptedAccessibility::onRead(const Element& element, std::string name, std::function<void()> effect)
{
    addEffect(readEffects_, element, std::move(name), std::move(effect));
}

void ScriptedAccessibility::addEffect(Effects& effects, const Element& element, std::string name, std::function<void()> effect)
{
    std::lock_guard guard(lock_);
    if (const auto* state = stateOf(element))
        effects[{state->id, std::move(name)}] = std::move(effect);
}

void ScriptedAccessibility::setCallCounter(CallCounter* counter)
{
    std::lock_guard guard(lock_);
    callCounter_ = counter;
}

void ScriptedAccessibility::count(const State& state, Call call, std::string_view name)
{
    ++calls_[{state.id, call, std::string(name)}];
    ++totalCalls_;
    if (!callCounter_)
        return;
    const char* member = "";
    switch (call) {
    case Call::attributeValue:
        member = "copyAttributeValue";
        break;
    case Call::attributeNames:
        member = "copyAttributeNames";
        break;
    case Call::actionNames:
        member = "copyActionNames";
        break;
    case Call::settable:
        member = "isAttributeSettable";
        break;
    case Call::setValue:
        member = "setAttributeValue";
        break;
    case Call::performAction:
        member = "performAction";
        break;
    }
    callCounter_->countCall("AccessibilityService", member);
}

int ScriptedAccessibility::calls(const Element& element, Call call, std::string_view name) const
{
    std::lock_guard guard(lock_);
    const auto* state = stateOf(element);
    if (!state)
        return 0;
    auto found = calls_.find({state->id, call, std::string(name)});
    return found == calls_.end() ? 0 : found->second;
}

int ScriptedAccessibility::totalCalls() const
{
    std::lock_guard guard(lock_);
    return totalCalls_;
}

int ScriptedAccessibility::mostCallsForOneQuestion() const
{
    std::lock_guard guard(lock_);
    int most = 0;
    for (const auto& [question, count] : calls_)
        most = std::max(most, count);
    return most;
}

int ScriptedAccessibility::prefetchHints() const
{
    std::lock_guard guard(lock_);
    return prefetchHints_;
}

std::vector<std::pair<std::string, AccessibilityValue>> ScriptedAccessibility::setValues(const Element& element) const
{
    std::lock_guard guard(lock_);
    const auto* state = stateOf(element);
    return state ? state->setValues : std::vector<std::pair<std::string, AccessibilityValue>>{};
}

double ScriptedAccessibility::messagingTimeoutSeconds(const Element& element) const
{
    std::lock_guard guard(lock_);
    const auto* state = stateOf(element);
    return state ? state->messagingTimeoutSeconds : 0;
}

void ScriptedAccessibility::resetCounters()
{
    std::lock_guard guard(lock_);
    calls_.clear();
    totalCalls_ = 0;
    prefetchHints_ = 0;
}

Element ScriptedAccessibility::applicationElement(std::int32_t pid)
{
    std::lock_guard guard(lock_);
    auto found = applications_.find(pid);
    if (found != applications_.end())
        return handle(found->second);
    // The platform hands out an element for any pid; one without an application answers nothing.
    const int id = install(std::move(ScriptedNode("AXApplication").unresponsive()), pid, -1);
    applications_[pid] = id;
    return handle(id);
}

Element ScriptedAccessibility::systemWideElement()
{
    return handle(systemWideId_);
}

AccessibilityReply<std::int32_t> ScriptedAccessibility::pid(const Element& element)
{
    std::lock_guard guard(lock_);
    const auto* state = stateOf(element);
    if (!state || state->id == systemWideId_)
        return AccessibilityReply<std::int32_t>::failed();
    return AccessibilityReply<std::int32_t>::success(state->pid);
}

std::optional<AccessibilityValue> ScriptedAccessibility::valueOf(const State& state, std::string_view name) const
{
    const auto& node = state.node;
    if (auto found = node.attributes_.find(name); found != node.attributes_.end())
        return found->second;
    if (auto found = node.references_.find(name); found != node.references_.end()) {
        ElementList elements;
        for (const auto& key : found->second) {
            if (auto id = keys_.find(key); id != keys_.end())
                elements.push_back(handle(id->second));
        }
        if (node.singleReferences_.contains(name)) {
            if (elements.empty())
                return std::nullopt;
            return elements.front();
        }
        return elements;
    }
    if (state.id == systemWideId_) {
        if (!focusedApplication_)
            return std::nullopt;
        auto application = applications_.find(*focusedApplication_);
        if (application == applications_.end())
            return std::nullopt;
        if (name == "AXFocusedApplication")
            return handle(application->second);
        if (name == "AXFocusedUIElement")
            return valueOf(states_[static_cast<std::size_t>(application->second)], name);
        return std::nullopt;
    }
    if (name == "AXChildren" || (name == "AXWindows" && state.parent < 0)) {
        ElementList children;
        for (int child : state.children)
            children.push_back(handle(child));
        return children;
    }
    if (name == "AXParent" && state.parent >= 0)
        return handle(state.parent);
    return std::nullopt;
}

AccessibilityReply<AccessibilityValue> ScriptedAccessibility::copyAttributeValue(const Element& element, std::string_view name)
{
    using Reply = AccessibilityReply<AccessibilityValue>;
    std::function<void()> effect;
    std::unique_lock guard(lock_);
    // A read hook runs before the read is answered, without the lock (it may change the tree).
    if (!readEffects_.empty()) {
        if (const auto* state = stateOf(element)) {
            if (auto found = readEffects_.find({state->id, std::string(name)}); found != readEffects_.end())
                effect = found->second;
        }
        if (effect) {
            guard.unlock();
            effect();
            guard.lock();
        }
    }
    const auto* state = stateOf(element);
    if (!state)
        return Reply::failed();
    count(*state, Call::attributeValue, name);
    if (refuses(*state) || state->node.failing_.contains(name))
        return Reply::failed();
    if (state->node.noValue_.contains(name))
        return Reply::failed(AccessibilityResult::noValue);
    auto value = valueOf(*state, name);
    if (!value)
        return Reply::failed(AccessibilityResult::noValue);
    return Reply::success(std::move(*value));
}

AccessibilityReply<std::vector<std::string>> ScriptedAccessibility::copyAttributeNames(const Element& element)
{
    using Reply = AccessibilityReply<std::vector<std::string>>;
    std::lock_guard guard(lock_);
    const auto* state = stateOf(element);
    if (!state)
        return Reply::failed();
    count(*state, Call::attributeNames, {});
    const auto& node = state->node;
    if (refuses(*state) || node.attributeNamesFail_)
        return Reply::failed();
    std::set<std::string, std::less<>> names{"AXChildren"};
    if (state->parent >= 0)
        names.insert("AXParent");
    for (const auto& [name, value] : node.attributes_)
        names.insert(name);
    for (const auto& [name, keys] : node.references_)
        names.insert(name);
    names.insert(node.failing_.begin(), node.failing_.end());
    names.insert(node.noValue_.begin(), node.noValue_.end());
    for (const auto& name : node.unadvertised_)
        names.erase(name);
    return Reply::success({names.begin(), names.end()});
}

AccessibilityReply<std::vector<std::string>> ScriptedAccessibility::copyActionNames(const Element& element)
{
    using Reply = AccessibilityReply<std::vector<std::string>>;
    std::lock_guard guard(lock_);
    const auto* state = stateOf(element);
    if (!state)
        return Reply::failed();
    count(*state, Call::actionNames, {});
    if (refuses(*state))
        return Reply::failed();
    return Reply::success(state->node.actions_);
}

AccessibilityReply<bool> ScriptedAccessibility::isAttributeSettable(const Element& element, std::string_view name)
{
    std::lock_guard guard(lock_);
    const auto* state = stateOf(element);
    if (!state)
        return AccessibilityReply<bool>::failed();
    count(*state, Call::settable, name);
    if (refuses(*state))
        return AccessibilityReply<bool>::failed();
    return AccessibilityReply<bool>::success(state->node.settable_.contains(name));
}

AccessibilityResult ScriptedAccessibility::setAttributeValue(const Element& element, std::string_view name, const AccessibilityValue& value)
{
    std::function<void()> effect;
    bool answersFailure = false;
    {
        std::lock_guard guard(lock_);
        auto* state = stateOf(element);
        if (!state)
            return AccessibilityResult::failure;
        count(*state, Call::setValue, name);
        if (refuses(*state) || !state->node.settable_.contains(name) || state->node.writeFails_.contains(name))
            return AccessibilityResult::failure;
        state->setValues.emplace_back(std::string(name), value);
        state->node.attribute(std::string(name), value);
        ++changes_[state->pid];
        answersFailure = state->node.writeTakesEffectButFails_.contains(name);
        if (auto found = setEffects_.find({state->id, std::string(name)}); found != setEffects_.end())
            effect = found->second;
    }
    if (effect)
        effect();
    return answersFailure ? AccessibilityResult::failure : AccessibilityResult::success;
}

AccessibilityResult ScriptedAccessibility::performAction(const Element& element, std::string_view name)
{
    std::function<void()> effect;
    {
        std::lock_guard guard(lock_);
        const auto* state = stateOf(element);
        if (!state)
            return AccessibilityResult::failure;
        count(*state, Call::performAction, name);
        const auto& actions = state->node.actions_;
        if (refuses(*state) || std::find(actions.begin(), actions.end(), name) == actions.end())
            return AccessibilityResult::failure;
        if (auto found = effects_.find({state->id, std::string(name)}); found != effects_.end())
            effect = found->second;
    }
    if (effect)
        effect();
    return AccessibilityResult::success;
}

int ScriptedAccessibility::deepestAt(int id, Point point, int depth, int& bestDepth) const
{
    const auto& state = states_[static_cast<std::size_t>(id)];
    int best = -1;
    auto position = state.node.attributes_.find("AXPosition");
    auto size = state.node.attributes_.find("AXSize");
    if (position != state.node.attributes_.end() && size != state.node.attributes_.end()) {
        const auto* origin = std::get_if<Point>(&position->second);
        const auto* extent = std::get_if<Size>(&size->second);
        if (origin && extent && Rect{*origin, *extent}.contains(point) && depth > bestDepth) {
            best = id;
            bestDepth = depth;
        }
    }
    for (int child : state.children) {
        const int found = deepestAt(child, point, depth + 1, bestDepth);
        if (found >= 0)
            best = found;
    }
    return best;
}

AccessibilityReply<AccessibilityRange> ScriptedAccessibility::copyRangeForPosition(const Element& element, Point point)
{
    (void)point;
    const auto reply = copyAttributeValue(element, "AXRangeForPosition");
    const auto* range = reply.value ? std::get_if<AccessibilityRange>(&*reply.value) : nullptr;
    return range ? AccessibilityReply<AccessibilityRange>::success(*range) : AccessibilityReply<AccessibilityRange>::failed(reply.result);
}

AccessibilityReply<Element> ScriptedAccessibility::copyElementAtPosition(const Element& systemWide, Point point)
{
    std::lock_guard guard(lock_);
    const auto* state = stateOf(systemWide);
    if (!state || state->id != systemWideId_)
        return AccessibilityReply<Element>::failed();
    std::vector<int> order;
    if (focusedApplication_ && applications_.contains(*focusedApplication_))
        order.push_back(applications_.at(*focusedApplication_));
    for (const auto& [pid, id] : applications_) {
        if (std::find(order.begin(), order.end(), id) == order.end())
            order.push_back(id);
    }
    for (int application : order) {
        int bestDepth = -1;
        const int found = deepestAt(application, point, 0, bestDepth);
        if (found >= 0)
            return AccessibilityReply<Element>::success(handle(found));
    }
    return AccessibilityReply<Element>::failed(AccessibilityResult::noValue);
}

AccessibilityResult ScriptedAccessibility::setMessagingTimeout(const Element& element, double timeoutSeconds)
{
    std::lock_guard guard(lock_);
    auto* state = stateOf(element);
    if (!state)
        return AccessibilityResult::failure;
    state->messagingTimeoutSeconds = timeoutSeconds;
    return AccessibilityResult::success;
}

bool ScriptedAccessibility::isProcessTrusted()
{
    std::lock_guard guard(lock_);
    return trusted_;
}

void ScriptedAccessibility::setApplicationResponse(std::int32_t pid, ApplicationResponse response)
{
    std::lock_guard guard(lock_);
    responses_[pid] = response;
}

ApplicationResponse ScriptedAccessibility::applicationResponse(std::int32_t pid)
{
    std::lock_guard guard(lock_);
    const auto found = responses_.find(pid);
    return found == responses_.end() ? ApplicationResponse::answering : found->second;
}

bool ScriptedAccessibility::refuses(const State& state) const
{
    if (state.node.unresponsive_)
        return true;
    const auto found = responses_.find(state.pid);
    return found != responses_.end() && found->second != ApplicationResponse::answering;
}

AccessibilityRegistration ScriptedAccessibility::applicationRegistration(std::int32_t pid)
{
    std::lock_guard guard(lock_);
    if (!trusted_)
        return AccessibilityRegistration::unknown;
    return registered_.contains(pid) ? AccessibilityRegistration::registered : AccessibilityRegistration::notRegistered;
}

std::unique_ptr<AccessibilityPrefetch> ScriptedAccessibility::prefetchSubtree(const Element&, const SubtreePrefetchLimits&)
{
    std::lock_guard guard(lock_);
    ++prefetchHints_;
    return nullptr;
}

} // namespace orvane
