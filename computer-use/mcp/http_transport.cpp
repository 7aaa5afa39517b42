#include "http_transport.hpp"

#include "http_access_policy.hpp"
#include "json_rpc.hpp"
#include "mcp_protocol_version.hpp"
#include "mcp_server.hpp"

#include <httplib.h>
#include <map>
#include <mutex>
#include <sys/random.h>
#include <sys/socket.h>

namespace orvane::mcp {

namespace {

using nlohmann::json;

constexpr const char* endpoint = "/mcp";
constexpr const char* sessionHeader = "Mcp-Session-Id";
constexpr const char* versionHeader = "MCP-Protocol-Version";

std::optional<std::string> header(const httplib::Request& request, const char* name)
{
    if (!request.has_header(name))
        return std::nullopt;
    return request.get_header_value(name);
}

std::string sessionId()
{
    unsigned char bytes[16] = {};
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t count = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (count <= 0)
            continue;
        filled += static_cast<std::size_t>(count);
    }
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

void answerJson(httplib::Response& response, int status, const json& body)
{
    response.status = status;
    response.set_content(JsonRpc::line(body), "application/json");
}

// A refusal before any message was read: a JSON-RPC error without an id, as the transport's
// own answers are.
void refuse(httplib::Response& response, int status, const std::string& message)
{
    answerJson(response, status, JsonRpc::error(nullptr, JsonRpc::invalidRequest, message));
}

bool acceptsEventStream(const httplib::Request& request)
{
    return request.get_header_value("Accept").find("text/event-stream") != std::string::npos;
}

std::string event(const json& message)
{
    return "event: message\ndata: " + JsonRpc::line(message) + "\n\n";
}

} // namespace

struct HttpTransport::State {
    ToolCaller& caller;
    ToolCaller* deviceCaller;
    std::string token;
    httplib::Server server;
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<McpServer>> sessions;

    State(ToolCaller& toolCaller, ToolCaller* deviceToolCaller, std::string bearer)
        : caller(toolCaller), deviceCaller(deviceToolCaller), token(std::move(bearer))
    {
    }

    // Origin, then the token: a foreign page learns nothing about the token.
    bool admitted(const httplib::Request& request, httplib::Response& response)
    {
        if (!HttpAccessPolicy::hostAllowed(header(request, "Host"))) {
            refuse(response, 403, "Forbidden: the Host header must name this machine's loopback address");
            return false;
        }
        if (!HttpAccessPolicy::originAllowed(header(request, "Origin"))) {
            refuse(response, 403, "Forbidden: requests from web pages of other origins are refused");
            return false;
        }
        if (!HttpAccessPolicy::bearerTokenMatches(header(request, "Authorization"), token)) {
            response.set_header("WWW-Authenticate", "Bearer");
            refuse(response, 401, "Unauthorized: send the token of the token file as Authorization: Bearer TOKEN");
            return false;
        }
        return true;
    }

    std::shared_ptr<McpServer> session(const httplib::Request& request, httplib::Response& response)
    {
        const auto id = header(request, sessionHeader);
        if (!id) {
            refuse(response, 400, "Bad Request: MCP-Session-Id is missing; initialize first");
            return nullptr;
        }
        std::lock_guard lock(mutex);
        const auto found = sessions.find(*id);
        if (found == sessions.end()) {
            refuse(response, 404, "Not Found: no such session; initialize again");
            return nullptr;
        }
        return found->second;
    }

    void post(const httplib::Request& request, httplib::Response& response)
    {
        if (!admitted(request, response))
            return;
        if (request.body.size() > maxMessageBytes) {
            refuse(response, 413, "Payload Too Large: a message is limited to " + std::to_string(maxMessageBytes) + " bytes");
            return;
        }
        if (const auto version = header(request, versionHeader); version && !McpProtocolVersion::isSupported(*version)) {
            refuse(response, 400, "Bad Request: unsupported MCP-Protocol-Version " + *version);
            return;
        }
        auto read = JsonRpc::read(request.body);
        if (auto* rejection = std::get_if<JsonRpc::Rejection>(&read)) {
            answerJson(response, 400, rejection->answer);
            return;
        }
        auto message = std::get<JsonRpc::Message>(std::move(read));
        std::shared_ptr<McpServer> server;
        if (message.kind == JsonRpc::MessageKind::Request && message.method == "initialize") {
            server = std::make_shared<McpServer>(caller, deviceCaller);
            const auto answer = server->handle(message, nullptr);
            if (answer && answer->contains("result")) {
                std::lock_guard lock(mutex);
                if (sessions.size() >= maxSessions) {
                    refuse(response, 503, "Service Unavailable: too many open sessions; end one with DELETE");
                    return;
                }
                const auto id = sessionId();
                sessions[id] = server;
                response.set_header(sessionHeader, id);
            }
            answerJson(response, 200, *answer);
            return;
        }
        server = session(request, response);
        if (!server)
            return;
        if (message.kind != JsonRpc::MessageKind::Request) {
            (void)server->handle(message, nullptr);
            response.status = 202;
            return;
        }
        const bool wantsProgress = McpServer::waitsOnProvider(message) && message.params.contains("_meta")
            && message.params["_meta"].is_object() && message.params["_meta"].contains("progressToken");
        if (wantsProgress && acceptsEventStream(request)) {
            stream(std::move(server), std::move(message), response);
            return;
        }
        const auto answer = server->handle(message, nullptr);
        if (!answer) {
            // Cancelled: the client gave the call up and reads no answer; the HTTP exchange still ends.
            response.status = 202;
            return;
        }
        answerJson(response, 200, *answer);
    }

    // The call runs inside the stream's content provider, on this request's thread, writing
    // each progress notification as an event as it happens and the answer last.
    void stream(std::shared_ptr<McpServer> server, JsonRpc::Message message, httplib::Response& response)
    {
        response.status = 200;
        response.set_header("Cache-Control", "no-cache");
        auto served = std::make_shared<bool>(false);
        response.set_chunked_content_provider("text/event-stream",
            [server = std::move(server), message = std::move(message), served](std::size_t, httplib::DataSink& sink) {
            if (*served)
                return false;
            *served = true;
            std::mutex writing;
            bool open = true;
            const auto send = [&](const json& outgoing) {
                std::lock_guard lock(writing);
                const auto text = event(outgoing);
                open = open && sink.write(text.data(), text.size());
            };
            if (auto answer = server->handle(message, send))
                send(*answer);
            sink.done();
            return true;
        });
    }

    void remove(const httplib::Request& request, httplib::Response& response)
    {
        if (!admitted(request, response))
            return;
        const auto server = session(request, response);
        if (!server)
            return;
        server->cancelAll();
        std::lock_guard lock(mutex);
        sessions.erase(request.get_header_value(sessionHeader));
        response.status = 200;
    }
};

HttpTransport::HttpTransport(ToolCaller& caller, std::string token, ToolCaller* deviceCaller)
    : state_(std::make_unique<State>(caller, deviceCaller, std::move(token)))
{
    auto& state = *state_;
    state.server.set_payload_max_length(maxMessageBytes + 1);
    state.server.Post(endpoint, [&state](const httplib::Request& request, httplib::Response& response) { state.post(request, response); });
    state.server.Delete(endpoint,
        [&state](const httplib::Request& request, httplib::Response& response) { state.remove(request, response); });
    state.server.Get(endpoint, [&state](const httplib::Request& request, httplib::Response& response) {
        if (!state.admitted(request, response))
            return;
        response.set_header("Allow", "POST, DELETE");
        refuse(response, 405, "Method Not Allowed: this server opens no stream of its own; POST messages");
    });
}

HttpTransport::~HttpTransport()
{
    stop();
    std::lock_guard lock(state_->mutex);
    for (auto& [id, server] : state_->sessions)
        server->cancelAll();
}

int HttpTransport::bind(const std::string& host, int port)
{
    // SO_REUSEADDR alone: cpp-httplib's default adds SO_REUSEPORT, with which a second server
    // could bind the same port and take half of this one's connections.
    state_->server.set_socket_options([](int socket) {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    if (port == 0)
        return state_->server.bind_to_any_port(host);
    return state_->server.bind_to_port(host, port) ? port : -1;
}

bool HttpTransport::serve()
{
    return state_->server.listen_after_bind();
}

void HttpTransport::stop()
{
    {
        std::lock_guard lock(state_->mutex);
        for (auto& [id, server] : state_->sessions)
            server->cancelAll();
    }
    state_->server.stop();
}

} // namespace orvane::mcp
