#include "core/protocol/provider_error.hpp"
#include "core/protocol/request_handling.hpp"

#include <gtest/gtest.h>
#include <stdexcept>

namespace orvane {
namespace {

class RecordingHandler final : public MethodHandler {
public:
    nlohmann::json handle(const std::string& method, const JSONParams& params) override
    {
        calls.push_back(method);
        lastParams = params;
        if (method == "coded")
            throw ProviderError::coded("window_not_found", "no window");
        if (method == "detailed")
            throw ProviderError::detailed("stale_element_token", "stale", {{"reason", "moved"}});
        if (method == "detailedEmpty")
            throw ProviderError::detailed("stale_element_token", "stale", {});
        if (method == "other")
            throw std::runtime_error("disk on fire");
        return {{"echo", method}};
    }
    std::vector<std::string> calls;
    JSONParams lastParams;
};

struct Fixture {
    RecordingHandler handler;
    std::mutex lock;
    std::optional<std::string> token = std::string("secret");
    bool terminationRequested = false;

    nlohmann::json answer(const std::string& line, bool authorizedPeer = true)
    {
        const RequestContext context{handler, lock, token, authorizedPeer};
        auto handled = handleRequest(context, std::get<Request>(decodeRequestLine(line)));
        terminationRequested = handled.terminationRequested;
        return handled.answer;
    }
};

TEST(RequestHandlingTest, TokenAndPeerChecksComeBeforeEverything)
{
    struct Case {
        const char* line;
        bool authorizedPeer;
        const char* message;
    };
    const Case cases[] = {
        {R"({"id":4,"method":"handshake"})", true, "invalid computer-use agent token"},
        {R"({"id":4,"method":"handshake","token":"secreT"})", true, "invalid computer-use agent token"},
        {R"({"id":4,"method":"terminate","token":"wrong"})", true, "invalid computer-use agent token"},
        {R"({"id":4,"method":"handshake","token":"wrong"})", false, "invalid computer-use agent token"},
        {R"({"id":4,"method":"handshake","token":"secret"})", false, "computer-use agent peer is not authorized"},
        {R"({"id":4,"method":"terminate","token":"secret"})", false, "computer-use agent peer is not authorized"},
    };
    for (const auto& testCase : cases) {
        Fixture fixture;
        const auto answer = fixture.answer(testCase.line, testCase.authorizedPeer);
        EXPECT_EQ(answer,
            nlohmann::json::parse(std::string(R"({"id":4,"ok":false,"error":{"code":"permission_denied","message":")") + testCase.message
                + "\"}}"))
            << testCase.line;
        EXPECT_TRUE(fixture.handler.calls.empty());
        EXPECT_FALSE(fixture.terminationRequested);
    }
}

TEST(RequestHandlingTest, WithoutAnExpectedTokenNeitherCheckIsMade)
{
    Fixture fixture;
    fixture.token.reset();
    EXPECT_EQ(fixture.answer(R"({"id":1,"method":"m"})", false)["ok"], true);
}

TEST(RequestHandlingTest, TerminateIsAnsweredByTheTransportAndSchedulesTermination)
{
    Fixture fixture;
    EXPECT_EQ(fixture.answer(R"({"id":9,"method":"terminate","token":"secret"})"),
        nlohmann::json::parse(R"({"id":9,"ok":true,"result":{"ok":true}})"));
    EXPECT_TRUE(fixture.terminationRequested);
    EXPECT_TRUE(fixture.handler.calls.empty());
}

TEST(RequestHandlingTest, HandlerResultsAndErrorsBecomeEnvelopes)
{
    struct Case {
        const char* method;
        const char* expected;
    };
    const Case cases[] = {
        {"m", R"({"id":2,"ok":true,"result":{"echo":"m"}})"},
        {"coded", R"({"id":2,"ok":false,"error":{"code":"window_not_found","message":"no window"}})"},
        {"detailed", R"({"id":2,"ok":false,"error":{"code":"stale_element_token","message":"stale","details":{"reason":"moved"}}})"},
        {"detailedEmpty", R"({"id":2,"ok":false,"error":{"code":"stale_element_token","message":"stale"}})"},
        {"other", R"({"id":2,"ok":false,"error":{"code":"accessibility_error","message":"disk on fire"}})"},
    };
    for (const auto& testCase : cases) {
        Fixture fixture;
        const auto line = std::string(R"({"id":2,"token":"secret","method":")") + testCase.method + "\"}";
        EXPECT_EQ(fixture.answer(line), nlohmann::json::parse(testCase.expected)) << testCase.method;
    }
}

TEST(RequestHandlingTest, AbsentOrNullParamsReachTheHandlerAsAnEmptyDictionary)
{
    Fixture fixture;
    fixture.answer(R"({"id":1,"method":"m","token":"secret","params":null})");
    EXPECT_TRUE(fixture.handler.lastParams.empty());
    fixture.answer(R"({"id":1,"method":"m","token":"secret","params":{"a":[true]}})");
    EXPECT_EQ(fixture.handler.lastParams.at("a"), JSONValue(JSONValue::Array{JSONValue(true)}));
}

TEST(RequestHandlingTest, MalformedRequestAnswerCarriesThePrefix)
{
    auto decoded = decodeRequestLine(R"({"id":"x"})");
    const auto answer = malformedRequestAnswer(std::get<MalformedRequest>(decoded));
    EXPECT_EQ(answer["id"], "x");
    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["error"]["code"], "invalid_request");
    EXPECT_EQ(answer["error"]["message"].get<std::string>().rfind("invalid JSON request: ", 0), 0U);
}

} // namespace
} // namespace orvane
