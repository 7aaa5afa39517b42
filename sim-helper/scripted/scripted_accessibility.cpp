#include "scripted/scripted_accessibility.hpp"

namespace orvane::simhelper {

std::shared_ptr<ScriptedElement> ScriptedElement::make(std::optional<std::string> role, std::optional<std::string> label,
    std::optional<ElementFrame> frame)
{
    auto element = std::make_shared<ScriptedElement>();
    element->role_ = std::move(role);
    element->label_ = std::move(label);
    element->frame_ = frame;
    return element;
}

std::shared_ptr<ScriptedElement> ScriptedElement::add(std::shared_ptr<ScriptedElement> child)
{
    children_.push_back(child);
    return child;
}

ScriptedElement& ScriptedElement::setTitle(std::string title)
{
    title_ = std::move(title);
    return *this;
}

ScriptedElement& ScriptedElement::setValue(std::string value)
{
    value_ = std::move(value);
    return *this;
}

void ScriptedTranslator::registerBridge(const std::shared_ptr<Device>&, const std::string& token)
{
    std::lock_guard guard(lock_);
    registrations_.push_back(token);
}

std::shared_ptr<AccessibilityElement> ScriptedTranslator::frontmostApplication(const std::string& token)
{
    std::lock_guard guard(lock_);
    auto it = applications_.find(token);
    return it == applications_.end() ? nullptr : it->second;
}

void ScriptedTranslator::unregisterBridge(const std::string& token)
{
    std::lock_guard guard(lock_);
    unregistrations_.push_back(token);
}

void ScriptedTranslator::setFrontmostApplication(const std::string& token, std::shared_ptr<AccessibilityElement> application)
{
    std::lock_guard guard(lock_);
    applications_[token] = std::move(application);
}

std::vector<std::string> ScriptedTranslator::registrations()
{
    std::lock_guard guard(lock_);
    return registrations_;
}

std::vector<std::string> ScriptedTranslator::unregistrations()
{
    std::lock_guard guard(lock_);
    return unregistrations_;
}

} // namespace orvane::simhelper
