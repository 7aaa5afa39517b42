#include "linux/atspi/atspi_subtree_prefetch.hpp"

#include "linux/atspi/atspi_accessibility.hpp"
#include "linux/atspi/atspi_calls.hpp"
#include "linux/atspi/atspi_gecko_tree.hpp"
#include "linux/atspi/atspi_names.hpp"
#include "linux/atspi/atspi_replies.hpp"
#include "linux/atspi/atspi_role_table.hpp"
#include "core/snapshot/visible_row_search.hpp"
#include "linux/dbus/dbus_call_pipeline.hpp"

#include <algorithm>
#include <deque>
#include <functional>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>
#include <string>

namespace orvane {
namespace {

using AtspiNames::accessibleInterface;
using AtspiNames::propertiesInterface;
using AtspiNames::rootPath;
using AtspiNames::cachePath;
using AtspiNames::nullPath;
using AtspiNames::actionInterface;
using AtspiNames::componentInterface;
using AtspiNames::textInterface;
using AtspiNames::valueInterface;

using AtspiReplies::States;

using ObjectPath = AtspiReplies::Reference;

std::string visitKey(const ObjectPath& object)
{
    return object.bus + '\n' + object.path;
}

// One object of the application's bulk cache.
struct CacheItem {
    std::string parentPath;
    std::int32_t indexInParent = -1;
    std::int32_t childCount = 0;
    // The names as the cache gave them ("as").
    OwnedVariant interfaceNames;
    std::string name;
    guint32 role = 0;
    std::string description;
    OwnedVariant states;
};

// One object met by the walk, with what is known of it so far.
struct Node {
    ObjectPath object;
    int depth = 0;
    std::optional<guint32> role{};
    States states{};
    std::optional<AtspiReplies::Interfaces> interfaces{};
    // Replies still awaited before the object's details can be asked.
    int factsPending = 0;
    // Role, states and interfaces are known (or failed).
    bool factsKnown = false;
    // The accessible properties (with the child count) arrived, or failed.
    bool propertiesKnown = false;
    std::optional<std::int32_t> childCount{};
    bool childrenAsked = false;
    // A table, list, outline or browser: its rows come from VisibleRowSearch when it has more
    // than AtspiAccessibility::rowListLimit children.
    bool hasRows = false;
    // Only role, states and interfaces are wanted: a row listed but not shown.
    bool factsOnly = false;
    // What the object's parent is, and whether the states arrived.
    AtspiVisibility::Parent parent = AtspiVisibility::Parent::other;
    bool statesKnown = false;
    // The states say it does not show: the reader leaves it out, so nothing more is read.
    bool hidden = false;
};

// The rows of one long container read so far, by index: each read once.
struct RowProbe {
    std::map<std::int64_t, std::optional<ObjectPath>> rows;
    std::map<std::int64_t, std::optional<Rect>> frames;
};

// The walk is driven by the replies themselves: an object's details are asked as soon as its
// role, states and interfaces are known, and its children are visited as soon as they are, so
// the only waits are one round trip per level of objects the bulk cache does not describe.
class Walk {
public:
    Walk(DBusCallPipeline& pipeline, AtspiReplyStore& store, std::string destination, int callTimeoutMilliseconds,
        std::chrono::steady_clock::time_point deadline, const AtspiSubtreePrefetch::Retained* retained, const AtspiToolkitProfile& toolkit)
        : pipeline_(pipeline), store_(store), destination_(std::move(destination)), timeout_(callTimeoutMilliseconds), deadline_(deadline),
          retained_(retained), inPlace_(retained && retained->exclusive), toolkit_(toolkit)
    {
    }

    void loadCache(const std::string& bus)
    {
        const auto& items = AtspiCalls::getItems;
        pipeline_.submit(destination_, cachePath, items.interface, items.member, nullptr, items.replyType, timeout_,
            [this, bus](OwnedVariant reply, const GError*) {
            if (reply)
                readCache(bus, reply.get());
        });
        pipeline_.drain(deadline_);
    }

    void run(const ObjectPath& root, const SubtreePrefetchLimits& limits)
    {
        limits_ = limits;
        budget_ = static_cast<std::size_t>(limits.maxElements) * AtspiSubtreePrefetch::objectBudgetPerRenderedElement;
        root_ = root;
        visit(root, 0);
        pipeline_.drain(deadline_);
        // The rows of long containers are searched once their frames are in; the rows found may
        // hold long containers of their own.
        while (!longContainers_.empty() && std::chrono::steady_clock::now() < deadline_) {
            const auto containers = std::exchange(longContainers_, {});
            for (auto [container, count] : containers)
                visitVisibleRows(*container, count);
            pipeline_.drain(deadline_);
        }
    }

private:
    const CacheItem* cached(const ObjectPath& object) const
    {
        if (object.bus != cacheBus_)
            return nullptr;
        auto found = itemsByPath_.find(object.path);
        return found == itemsByPath_.end() ? nullptr : &found->second;
    }

    void readCache(const std::string& bus, GVariant* reply)
    {
        OwnedVariant items(g_variant_get_child_value(reply, 0));
        const gsize count = g_variant_n_children(items.get());
        for (gsize position = 0; position < count; ++position) {
            OwnedVariant entry(g_variant_get_child_value(items.get(), position));
            const gchar *objectBus = nullptr, *objectPath = nullptr, *parentBus = nullptr, *parentPath = nullptr;
            GVariant* interfaces = nullptr;
            GVariant* states = nullptr;
            const gchar *name = nullptr, *description = nullptr;
            CacheItem item;
            g_variant_get(entry.get(), "((&s&o)(so)(&s&o)ii@as&su&s@au)", &objectBus, &objectPath, nullptr, nullptr, &parentBus,
                &parentPath, &item.indexInParent, &item.childCount, &interfaces, &name, &item.role, &description, &states);
            item.interfaceNames.reset(interfaces);
            item.states.reset(states);
            if (std::string_view(objectBus) != bus || AtspiReplies::statesFromWords(states).test(ATSPI_STATE_DEFUNCT))
                continue;
            item.parentPath = std::string_view(parentBus) == bus ? parentPath : nullPath;
            item.name = name;
            item.description = description;
            // Two objects claiming one place make the parent's children untrustworthy.
            if (!childrenByParent_[item.parentPath].emplace(item.indexInParent, objectPath).second)
                conflictedParents_.insert(item.parentPath);
            itemsByPath_.insert_or_assign(objectPath, std::move(item));
        }
        cacheBus_ = bus;
    }

    // Keeps `reply` (a floating value, taken) as the answer to the request.
    void record(const ObjectPath& object, const AtspiCalls::Request& request, GVariant* reply)
    {
        store_.record(AtspiReplyStore::key(object.bus, object.path, request), ownedVariant(reply));
    }

    using Reuse = AtspiSubtreePrefetch::Reuse;

    Reuse reuseOf(const ObjectPath& object, std::string_view method) const
    {
        if (!retained_)
            return Reuse::none;
        const auto place = insideDocuments_.contains(visitKey(object)) ? AtspiSubtreePrefetch::Place::insideDocument
                                                                       : AtspiSubtreePrefetch::Place::other;
        return AtspiSubtreePrefetch::reuseOf(*retained_, object.bus, object.path, method, place);
    }

    static bool isDocument(std::optional<guint32> role)
    {
        return role && (*role == ATSPI_ROLE_DOCUMENT_WEB || *role == ATSPI_ROLE_DOCUMENT_FRAME);
    }

    // The children of a document, and everything below them, lie inside it.
    void placeChild(const ObjectPath& parent, std::optional<guint32> parentRole, const ObjectPath& child)
    {
        if (isDocument(parentRole) || insideDocuments_.contains(visitKey(parent)))
            insideDocuments_.insert(visitKey(child));
    }

    // The reply an earlier prefetch got to this very call.
    OwnedVariant kept(std::string_view key, const AtspiCalls::Request& request) const
    {
        auto found = retained_->replies->lookup(key, request);
        return found.outcome == AtspiReplyStore::Outcome::answered ? std::move(found.reply) : OwnedVariant{};
    }

    // Asks `method` of `object` and keeps the reply under the key of that very call; `use` sees
    // the reply, or null when the call failed. A reply kept from an earlier prefetch answers at
    // once, as far as it may (reuseOf()).
    void ask(const ObjectPath& object, AtspiCalls::Request request, std::function<void(GVariant*)> use = {})
    {
        const auto& call = *request.call;
        auto key = AtspiReplyStore::key(object.bus, object.path, request);
        const auto reuse = reuseOf(object, call.member);
        if (auto reply = reuse == Reuse::none ? OwnedVariant{} : kept(key, request)) {
            if (use)
                use(reply.get());
            if (reuse == Reuse::whole) {
                if (!inPlace_)
                    store_.record(std::move(key), std::move(reply));
                return;
            }
            // The earlier reply must not stand should the call fail.
            if (inPlace_)
                store_.forget(key);
            use = {};
        }
        pipeline_.submit(destination_, object.path, call.interface, call.member, std::move(request.arguments), call.replyType, timeout_,
            [this, key = std::move(key), use = std::move(use)](OwnedVariant reply, const GError*) mutable {
            if (use)
                use(reply.get());
            if (reply)
                store_.record(std::move(key), std::move(reply));
        });
    }

    void request(Node& node, AtspiCalls::Request request, std::function<void(Node&, GVariant*)> use = {})
    {
        ask(node.object, std::move(request), [&node, use = std::move(use)](GVariant* reply) {
            if (use)
                use(node, reply);
        });
    }

    // An extents reply already fetched for `object`.
    std::optional<Rect> fetchedExtents(const ObjectPath& object) const
    {
        const auto found = store_.lookup(object.bus, object.path, AtspiCalls::screenExtents());
        return found.outcome == AtspiReplyStore::Outcome::answered ? AtspiCalls::getExtents.decode(found.reply.get()) : std::nullopt;
    }

    // Reads the rows at `indexes` not read yet, then their frames: two round trips for all.
    void fetchRows(const ObjectPath& container, RowProbe& probe, const std::vector<std::int64_t>& indexes)
    {
        for (const auto index : indexes) {
            if (!probe.rows.try_emplace(index).second)
                continue;
            ask(container, AtspiCalls::indexed(AtspiCalls::getChildAtIndex, static_cast<gint32>(index)), [&probe, index](GVariant* reply) {
                if (reply)
                    probe.rows[index] = AtspiCalls::getChildAtIndex.decode(reply);
            });
        }
        pipeline_.drain(deadline_);
        for (const auto index : indexes) {
            const auto& row = probe.rows[index];
            if (!probe.frames.try_emplace(index).second || !row || row->bus != container.bus)
                continue;
            ask(*row, AtspiCalls::screenExtents(), [&probe, index](GVariant* reply) {
                if (reply)
                    probe.frames[index] = AtspiCalls::getExtents.decode(reply);
            });
        }
        pipeline_.drain(deadline_);
    }

    // The reads AtspiAccessibility makes to answer "AXRows" of a long container, in the same
    // order of searching, then a visit of the rows the renderer shows. The binary search costs a
    // round trip per step; the rows past its end are read together.
    void visitVisibleRows(Node& container, std::int32_t count)
    {
        RowProbe probe;
        const auto frameOf = [&](std::int64_t index) -> std::optional<Rect> {
            fetchRows(container.object, probe, {index});
            return probe.frames[index];
        };
        const auto visible = VisibleRowSearch::visibleArea(fetchedExtents(container.object), fetchedExtents(root_));
        const int limit = AtspiAccessibility::rowListLimit;
        if (visible && !visible->isEmpty()) {
            // The rows past the first are read a screenful at a time until one starts below the
            // area, where the search stops too.
            const auto first = VisibleRowSearch::firstRowReaching(count, visible->minY(), frameOf);
            const auto end
                = std::min<std::int64_t>(count, first + static_cast<std::int64_t>(limit) * VisibleRowSearch::scannedRowsPerAnsweredRow);
            const auto chunk = std::max<std::int64_t>(limits_.maxVisibleRows, 1);
            for (auto next = first; next < end && std::chrono::steady_clock::now() < deadline_;) {
                std::vector<std::int64_t> following;
                for (; next < end && static_cast<std::int64_t>(following.size()) < chunk; ++next)
                    following.push_back(next);
                fetchRows(container.object, probe, following);
                const auto below = [&](std::int64_t index) { return probe.frames[index] && probe.frames[index]->minY() >= visible->maxY(); };
                if (std::any_of(following.begin(), following.end(), below))
                    break;
            }
        }
        const auto indexes = VisibleRowSearch::visibleRows(count, visible, limit, frameOf);
        fetchRows(container.object, probe, indexes);
        // The renderer shows the rows listed whose frames meet the container's (all of them when
        // none does), at most maxVisibleRows; it reads the frame, and with it the role, states and
        // interfaces, of every row listed.
        const auto containerFrame = fetchedExtents(container.object);
        std::vector<ObjectPath> listed;
        std::vector<ObjectPath> shown;
        for (const auto index : indexes) {
            const auto& row = probe.rows[index];
            if (!row)
                continue;
            listed.push_back(*row);
            if (containerFrame && probe.frames[index] && probe.frames[index]->intersects(*containerFrame))
                shown.push_back(*row);
        }
        if (shown.empty())
            shown = listed;
        if (shown.size() > static_cast<std::size_t>(limits_.maxVisibleRows))
            shown.resize(static_cast<std::size_t>(limits_.maxVisibleRows));
        visitChildren(container, shown);
        if (containerFrame) {
            for (const auto& row : listed) {
                if (row.bus == container.object.bus) {
                    placeChild(container.object, container.role, row);
                    visit(row, container.depth + 1, Visit::factsOnly);
                }
            }
        }
    }

    enum class Visit {
        whole,
        factsOnly,
    };

    void visit(const ObjectPath& object, int depth, Visit scope = Visit::whole,
        AtspiVisibility::Parent parent = AtspiVisibility::Parent::other)
    {
        if (depth >= limits_.maxDepth || visited_.size() >= budget_ || !visited_.insert(visitKey(object)).second)
            return;
        // An object that stands whole is as the store holds it already; only its children may not be.
        if (inPlace_ && scope == Visit::whole && standsWhole(object)) {
            passThrough(object, depth);
            return;
        }
        Node& node = nodes_.emplace_back(Node{.object = object, .depth = depth, .factsOnly = scope == Visit::factsOnly, .parent = parent});
        if (const auto* item = cached(object)) {
            recordCachedFacts(node, *item);
            if (!node.factsOnly)
                requestDetails(node);
            return;
        }
        requestFacts(node);
    }

    // Its frame, states and children are as they were (so is everything else of an object that
    // announced nothing).
    bool standsWhole(const ObjectPath& object) const
    {
        return reuseOf(object, AtspiCalls::getExtents.member) == Reuse::whole && reuseOf(object, AtspiCalls::getState.member) == Reuse::whole
            && reuseOf(object, AtspiCalls::getChildren.member) == Reuse::whole;
    }

    void passThrough(const ObjectPath& object, int depth)
    {
        const auto children = store_.lookup(object.bus, object.path, AtspiCalls::request(AtspiCalls::getChildren));
        if (children.outcome != AtspiReplyStore::Outcome::answered)
            return;
        std::optional<guint32> role;
        if (const auto kept = store_.lookup(object.bus, object.path, AtspiCalls::request(AtspiCalls::getRole));
            kept.outcome == AtspiReplyStore::Outcome::answered) {
            if (const auto decoded = AtspiCalls::getRole.decode(kept.reply.get()))
                role = static_cast<guint32>(*decoded);
        }
        for (const auto& child : AtspiCalls::getChildren.decode(children.reply.get())) {
            if (child.bus == object.bus) {
                placeChild(object, role, child);
                visit(child, depth + 1);
            }
        }
    }

    // Asks for the children of an object once its child count is in: at once when it has few (which
    // saves a round trip per level), else once its role says it is no long container of rows
    // (AtspiAccessibility::isLongContainer). A long container's children are never listed: Chromium
    // reaches its children by index, each at a cost that grows with the index, so listing a table of
    // 100,000 rows keeps it busy for many minutes; its row search reads the rows that show. An object
    // whose child count or role is unknown is left to live reads.
    void settleChildren(Node& node)
    {
        if (node.childrenAsked || node.hidden || !node.propertiesKnown || !node.childCount)
            return;
        const bool few = *node.childCount <= AtspiAccessibility::rowListLimit;
        if (!few && !node.factsKnown)
            return;
        node.childrenAsked = true;
        if (*node.childCount == 0) {
            // Most objects are leaves: their empty list needs no call.
            record(node.object, AtspiCalls::request(AtspiCalls::getChildren), g_variant_new_parsed("(@a(so) [],)"));
            return;
        }
        if (few) {
            requestChildren(node);
            return;
        }
        if (!node.role)
            return;
        if (node.hasRows)
            longContainers_.emplace_back(&node, *node.childCount);
        else
            requestChildren(node);
    }

    void recordCachedFacts(Node& node, const CacheItem& item)
    {
        node.role = item.role;
        node.states = AtspiReplies::statesFromWords(item.states.get());
        node.statesKnown = true;
        node.interfaces = AtspiReplies::interfacesFromNames(item.interfaceNames.get());
        record(node.object, AtspiCalls::request(AtspiCalls::getRole), g_variant_new("(u)", item.role));
        record(node.object, AtspiCalls::request(AtspiCalls::getState), g_variant_new("(@au)", item.states.get()));
        record(node.object, AtspiCalls::request(AtspiCalls::getInterfaces), g_variant_new("(@as)", item.interfaceNames.get()));
        record(node.object, AtspiCalls::accessibleProperty("Name"), g_variant_new("(v)", g_variant_new_string(item.name.c_str())));
        record(node.object, AtspiCalls::accessibleProperty("Description"),
            g_variant_new("(v)", g_variant_new_string(item.description.c_str())));
        if (item.childCount >= 0)
            record(node.object, AtspiCalls::accessibleProperty("ChildCount"), g_variant_new("(v)", g_variant_new_int32(item.childCount)));
    }

    // Role, states, interfaces, name and description of an object the cache does not hold;
    // its details are asked once the first three are known.
    void requestFacts(Node& node)
    {
        node.factsPending = 3;
        const auto arrived = [this](Node& target) {
            if (--target.factsPending == 0 && !target.factsOnly)
                requestDetails(target);
        };
        request(node, AtspiCalls::request(AtspiCalls::getRole), [arrived](Node& target, GVariant* reply) {
            if (reply)
                target.role = AtspiCalls::getRole.decode(reply);
            arrived(target);
        });
        request(node, AtspiCalls::request(AtspiCalls::getState), [arrived](Node& target, GVariant* reply) {
            if (reply) {
                target.states = AtspiCalls::getState.decode(reply);
                target.statesKnown = true;
            }
            arrived(target);
        });
        request(node, AtspiCalls::request(AtspiCalls::getInterfaces), [arrived](Node& target, GVariant* reply) {
            if (reply)
                target.interfaces = AtspiCalls::getInterfaces.decode(reply);
            arrived(target);
        });
        if (node.factsOnly || keepProperties(node))
            return;
        if (!toolkit_.propertiesGetAll) {
            requestProperties(node);
            return;
        }
        // One GetAll answers the property reads the translation makes, and gives the child count.
        auto all = AtspiCalls::accessibleProperties();
        pipeline_.submit(destination_, node.object.path, all.call->interface, all.call->member, std::move(all.arguments),
            all.call->replyType, timeout_, [this, &node](OwnedVariant reply, const GError*) {
                node.propertiesKnown = true;
                if (reply) {
                    OwnedVariant properties(g_variant_get_child_value(reply.get(), 0));
                    for (const char* name : {"Name", "Description"}) {
                        OwnedVariant value(g_variant_lookup_value(properties.get(), name, G_VARIANT_TYPE_STRING));
                        if (value)
                            record(node.object, AtspiCalls::accessibleProperty(name), g_variant_new("(v)", value.get()));
                    }
                    OwnedVariant count(g_variant_lookup_value(properties.get(), "ChildCount", G_VARIANT_TYPE_INT32));
                    if (count) {
                        node.childCount = g_variant_get_int32(count.get());
                        record(node.object, AtspiCalls::accessibleProperty("ChildCount"), g_variant_new("(v)", count.get()));
                    }
                }
                settleChildren(node);
            });
    }

    // Name, description and child count, one Get each, for an application that takes no GetAll;
    // the children are settled once the count is in.
    void requestProperties(Node& node)
    {
        for (const char* name : {"Name", "Description"})
            request(node, AtspiCalls::accessibleProperty(name));
        requestChildCount(node);
    }

    void requestChildCount(Node& node)
    {
        request(node, AtspiCalls::accessibleProperty("ChildCount"), [this](Node& target, GVariant* reply) {
            target.propertiesKnown = true;
            if (reply)
                target.childCount = AtspiReplies::int32Property(reply);
            settleChildren(target);
        });
    }

    // The name, description and child count an earlier prefetch read, when all three may be used
    // again.
    bool keepProperties(Node& node)
    {
        if (reuseOf(node.object, AtspiCalls::getProperty.member) != Reuse::whole)
            return false;
        std::vector<std::pair<std::string, OwnedVariant>> replies;
        for (const char* name : {"Name", "Description", "ChildCount"}) {
            const auto property = AtspiCalls::accessibleProperty(name);
            auto key = AtspiReplyStore::key(node.object.bus, node.object.path, property);
            auto reply = kept(key, property);
            if (!reply)
                return false;
            replies.emplace_back(std::move(key), std::move(reply));
        }
        node.propertiesKnown = true;
        node.childCount = AtspiReplies::int32Property(replies.back().second.get());
        for (auto& [key, reply] : replies) {
            if (!inPlace_)
                store_.record(std::move(key), std::move(reply));
        }
        settleChildren(node);
        return true;
    }

    // The children the cache describes completely, or nothing.
    std::optional<std::vector<ObjectPath>> cachedChildren(const ObjectPath& object) const
    {
        const auto* item = cached(object);
        if (!item || conflictedParents_.contains(object.path)
            || AtspiReplies::statesFromWords(item->states.get()).test(ATSPI_STATE_MANAGES_DESCENDANTS))
            return std::nullopt;
        auto found = childrenByParent_.find(object.path);
        const std::size_t count = found == childrenByParent_.end() ? 0 : found->second.size();
        if (item->childCount < 0 || count != static_cast<std::size_t>(item->childCount))
            return std::nullopt;
        std::vector<ObjectPath> children;
        if (count == 0)
            return children;
        std::int32_t expected = 0;
        for (const auto& [index, path] : found->second) {
            if (index != expected++)
                return std::nullopt;
            children.push_back({object.bus, path});
        }
        return children;
    }

    void requestChildren(Node& node)
    {
        request(node, AtspiCalls::request(AtspiCalls::getChildren), [this](Node& target, GVariant* reply) {
            if (!reply)
                return;
            visitChildren(target, AtspiCalls::getChildren.decode(reply));
        });
    }

    void visitChildren(const Node& node, const std::vector<ObjectPath>& children)
    {
        const auto role = node.role ? static_cast<AtspiRole>(*node.role) : ATSPI_ROLE_INVALID;
        const auto parent
            = role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_POPUP_MENU ? AtspiVisibility::Parent::menu : AtspiVisibility::Parent::other;
        // Objects of another application (an embedded plug) are left to live reads.
        for (const auto& child : children) {
            if (child.bus == node.object.bus) {
                placeChild(node.object, node.role, child);
                visit(child, node.depth + 1, Visit::whole, parent);
            }
        }
    }

    void requestDetails(Node& node)
    {
        node.factsKnown = true;
        const AtspiVisibility::ChildFacts facts{node.statesKnown, node.states.test(ATSPI_STATE_VISIBLE),
            node.states.test(ATSPI_STATE_SHOWING), std::nullopt};
        // The walk's root is rendered whatever its states, being nobody's child there.
        const bool isRoot = node.object.bus == root_.bus && node.object.path == root_.path;
        if (!isRoot && AtspiVisibility::isHiddenByStates(toolkit_.visibility, node.parent, facts)) {
            node.hidden = true;
            // Its child count is still read by a search for the focused object.
            if (const auto* item = cached(node.object); item && item->childCount < 0)
                request(node, AtspiCalls::accessibleProperty("ChildCount"));
            return;
        }
        if (!node.interfaces || !node.role) {
            settleChildren(node);
            return;
        }
        const auto interfaces = *node.interfaces;
        store_.recordInterfaces(node.object.bus, node.object.path, interfaces);
        const auto atspiRole = static_cast<AtspiRole>(*node.role);
        const auto role = AtspiRoleTable::vocabularyRole(atspiRole, node.states.test(ATSPI_STATE_MULTI_LINE));
        // The application root is no container of rows, whatever its role says.
        node.hasRows = AtspiAccessibility::hasRows(role) && node.object.path != rootPath;
        // A row's frame may be in from its container's row search.
        if (interfaces.contains(componentInterface) && !fetchedExtents(node.object))
            request(node, AtspiCalls::screenExtents());
        // The names the reader asks with GetName (AtspiAccessibility::needsActionName), sent
        // once the localised ones are known; where GetActions may not be sent, every name.
        if (interfaces.contains(actionInterface) && !toolkit_.listsActions)
            requestActionNames(node);
        else if (interfaces.contains(actionInterface))
            request(node, AtspiCalls::request(AtspiCalls::getActions), [this](Node& target, GVariant* reply) {
                if (!reply)
                    return;
                OwnedVariant actions(g_variant_get_child_value(reply, 0));
                const auto count = static_cast<gint32>(g_variant_n_children(actions.get()));
                for (gint32 index = 0; index < count; ++index) {
                    const gchar* localized = nullptr;
                    g_variant_get_child(actions.get(), static_cast<gsize>(index), "(&s&s&s)", &localized, nullptr, nullptr);
                    if (AtspiAccessibility::needsActionName(localized ? localized : ""))
                        request(target, AtspiCalls::indexed(AtspiCalls::getActionName, index));
                }
            });
        const bool textBlock = toolkit_.textInBlocks && AtspiGeckoTree::isTextBlock(atspiRole);
        if (interfaces.contains(textInterface)
            && (AtspiAccessibility::valueComesFromText(role) || textBlock || atspiRole == ATSPI_ROLE_PARAGRAPH))
            request(node, AtspiCalls::wholeText());
        if (interfaces.contains("org.a11y.atspi.EditableText") || role == "AXHeading")
            request(node, AtspiCalls::request(AtspiCalls::getAttributes));
        if (interfaces.contains(valueInterface))
            request(node, AtspiCalls::property(valueInterface, "CurrentValue"));
        if (interfaces.contains("org.a11y.atspi.Hyperlink") && AtspiAccessibility::hasURL(role))
            request(node, AtspiCalls::firstURI());
        if (!AtspiRoleTable::mapping(atspiRole))
            request(node, AtspiCalls::request(AtspiCalls::getLocalizedRoleName));
        const auto* item = cached(node.object);
        if (!item) {
            settleChildren(node);
            return;
        }
        // The cache's child count decides only where it is known and the object holds no rows;
        // otherwise the count is asked, and the children settled as for an object the cache does
        // not hold: a long container of rows is never listed.
        if (item->childCount < 0 || node.hasRows) {
            requestChildCount(node);
            return;
        }
        if (auto children = cachedChildren(node.object)) {
            GVariantBuilder references;
            g_variant_builder_init(&references, G_VARIANT_TYPE("a(so)"));
            for (const auto& child : *children)
                g_variant_builder_add(&references, "(so)", child.bus.c_str(), child.path.c_str());
            record(node.object, AtspiCalls::request(AtspiCalls::getChildren), g_variant_new("(a(so))", &references));
            visitChildren(node, *children);
            return;
        }
        requestChildren(node);
    }

    // The reads of the action names where GetActions may not be sent: the count, then each name.
    void requestActionNames(Node& node)
    {
        request(node, AtspiCalls::property(actionInterface, "NActions"), [this](Node& target, GVariant* reply) {
            const auto actions = reply ? AtspiReplies::int32Property(reply).value_or(0) : 0;
            for (gint32 index = 0; index < std::min(actions, AtspiToolkitProfile::namedActionLimit); ++index)
                request(target, AtspiCalls::indexed(AtspiCalls::getActionName, index));
        });
    }

    DBusCallPipeline& pipeline_;
    AtspiReplyStore& store_;
    // Where calls are sent: the application's bus name.
    std::string destination_;
    int timeout_;
    std::chrono::steady_clock::time_point deadline_;
    const AtspiSubtreePrefetch::Retained* retained_;
    // The store is the retained replies themselves.
    bool inPlace_;
    // What the application may be sent.
    AtspiToolkitProfile toolkit_;
    SubtreePrefetchLimits limits_;
    std::size_t budget_ = 0;
    std::unordered_set<std::string> visited_;
    // The objects met below a document (visitKey()); one whose parent's role was not known yet
    // is not among them.
    std::unordered_set<std::string> insideDocuments_;
    ObjectPath root_;
    // Containers with more children than AtspiAccessibility::rowListLimit, and how many.
    std::vector<std::pair<Node*, std::int32_t>> longContainers_;
    // Stable addresses: replies refer to their node until the pipeline is drained.
    std::deque<Node> nodes_;
    std::string cacheBus_;
    std::map<std::string, CacheItem> itemsByPath_;
    std::map<std::string, std::map<std::int32_t, std::string>> childrenByParent_;
    std::set<std::string> conflictedParents_;
};

} // namespace

AtspiSubtreePrefetch::AtspiSubtreePrefetch(DBusSocket& bus, DBusCallTally& callCounter, int callTimeoutMilliseconds)
    : bus_(bus), callCounter_(callCounter), callTimeoutMilliseconds_(callTimeoutMilliseconds)
{
}

namespace {

// Whether the kept children of the object include a document (by their kept roles).
bool holdsDocument(const AtspiReplyStore& replies, std::string_view bus, std::string_view path)
{
    const auto children = replies.lookup(bus, path, AtspiCalls::request(AtspiCalls::getChildren));
    if (children.outcome != AtspiReplyStore::Outcome::answered)
        return false;
    for (const auto& child : AtspiCalls::getChildren.decode(children.reply.get())) {
        const auto role = replies.lookup(child.bus, child.path, AtspiCalls::request(AtspiCalls::getRole));
        if (role.outcome != AtspiReplyStore::Outcome::answered)
            continue;
        const auto value = AtspiCalls::getRole.decode(role.reply.get());
        if (value == ATSPI_ROLE_DOCUMENT_WEB || value == ATSPI_ROLE_DOCUMENT_FRAME)
            return true;
    }
    return false;
}

} // namespace

AtspiSubtreePrefetch::Reuse AtspiSubtreePrefetch::reuseOf(const Retained& retained, std::string_view bus, std::string_view path,
    std::string_view method, Place place)
{
    if (retained.changedPaths.contains(path))
        return Reuse::none;
    if (method == AtspiCalls::getChildren.member && !retained.documentSwapsAnnounced && holdsDocument(*retained.replies, bus, path))
        return Reuse::none;
    const bool frame = method == AtspiCalls::getExtents.member;
    if (frame && retained.framesStand)
        return Reuse::whole;
    if (!frame && method != AtspiCalls::getState.member)
        return Reuse::whole;
    const auto keptHidden = [&] {
        const auto found = retained.replies->lookup(bus, path, AtspiCalls::request(AtspiCalls::getState));
        return found.outcome == AtspiReplyStore::Outcome::answered
            && !AtspiCalls::getState.decode(found.reply.get()).test(ATSPI_STATE_SHOWING);
    };
    if (!frame && retained.statesAnnounced)
        return Reuse::whole;
    if (!frame && retained.documentStatesAnnounced && place == Place::insideDocument) {
        // Losing the focus is the change left unsaid there: what held it is asked again.
        const auto kept = retained.replies->lookup(bus, path, accessibleInterface, "GetState", nullptr);
        if (kept.outcome == AtspiReplyStore::Outcome::answered && !AtspiReplies::states(kept.reply.get()).test(ATSPI_STATE_FOCUSED))
            return Reuse::whole;
    }
    if (retained.showingAnnounced && keptHidden())
        return Reuse::whole;
    return frame ? Reuse::none : Reuse::walkOnly;
}

std::vector<std::string> AtspiSubtreePrefetch::framesToSample(const std::string& root, const std::vector<std::string>& kept, std::size_t count)
{
    std::vector<std::string> sample{root};
    if (kept.empty() || count == 0)
        return sample;
    const std::size_t taken = std::min(count, kept.size());
    for (std::size_t step = 0; step < taken; ++step) {
        const auto index = taken == 1 ? 0 : step * (kept.size() - 1) / (taken - 1);
        if (kept[index] != root && kept[index] != sample.back())
            sample.push_back(kept[index]);
    }
    return sample;
}

bool AtspiSubtreePrefetch::framesStand(const std::string& bus, const std::string& path, const Retained& retained)
{
    const auto sample = framesToSample(path, retained.replies->pathsAnswering(bus, AtspiCalls::getExtents.member), sampledFrameCount);
    bool stand = sample.size() > 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(callTimeoutMilliseconds_);
    // Held until the pipeline is drained: the replies refer to them.
    std::vector<OwnedVariant> keptFrames;
    keptFrames.reserve(sample.size());
    DBusCallPipeline pipeline(bus_, callCounter_);
    for (const auto& object : sample) {
        auto screen = AtspiCalls::screenExtents();
        auto kept = retained.replies->lookup(bus, object, screen);
        if (kept.outcome != AtspiReplyStore::Outcome::answered) {
            stand = false;
            break;
        }
        GVariant* frame = keptFrames.emplace_back(std::move(kept.reply)).get();
        pipeline.submit(bus, object, screen.call->interface, screen.call->member, std::move(screen.arguments), screen.call->replyType,
            callTimeoutMilliseconds_, [&stand, frame](OwnedVariant reply, const GError*) {
                if (!reply || !g_variant_equal(reply.get(), frame))
                    stand = false;
            });
    }
    return pipeline.drain(deadline) && stand;
}

std::shared_ptr<const AtspiReplyStore> AtspiSubtreePrefetch::run(const std::string& bus, const std::string& path,
    const SubtreePrefetchLimits& limits, const AtspiToolkitProfile& toolkit, const Retained* retained)
{
    // Where nothing announced a change, a sample of the frames decides whether all of them stand.
    std::optional<Retained> judged;
    if (retained && retained->framesSampled && retained->changedPaths.empty()) {
        judged = *retained;
        judged->framesStand = framesStand(bus, path, *retained);
        retained = &*judged;
    }
    std::shared_ptr<AtspiReplyStore> store;
    if (retained && retained->exclusive) {
        // Nobody else reads these replies: what may not stand goes before the walk starts.
        store = std::const_pointer_cast<AtspiReplyStore>(retained->replies);
        store->keepOnly([retained](std::string_view objectBus, std::string_view objectPath, std::string_view method) {
            return reuseOf(*retained, objectBus, objectPath, method) != Reuse::none;
        });
    } else {
        store = std::make_shared<AtspiReplyStore>();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(prefetchBoundMilliseconds);
    const bool bulk = toolkit.bulkReads;
    if (bulk && !retained) {
        // The bulk cache answers only once somebody asked for the application's own address.
        // The address itself is not used: ATK's bridge keeps every connection ever made to it,
        // and each one it keeps makes every later call cost it more.
        DBusCallPipeline pipeline(bus_, callCounter_);
        const auto& address = AtspiCalls::getApplicationBusAddress;
        pipeline.submit(bus, rootPath, address.interface, address.member, nullptr, address.replyType, callTimeoutMilliseconds_,
            [](OwnedVariant, const GError*) {});
        if (!pipeline.drain(deadline))
            return store;
    }
    {
        DBusCallPipeline pipeline(bus_, callCounter_);
        Walk walk(pipeline, *store, bus, callTimeoutMilliseconds_, deadline, retained, toolkit);
        if (bulk && !retained)
            walk.loadCache(bus);
        walk.run({bus, path}, limits);
    }
    return store;
}

} // namespace orvane
