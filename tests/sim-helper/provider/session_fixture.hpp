#pragma once
// A session over the scripted device whose output is kept in memory, with helpers to send
// command lines and read back JSON lines or binary frames.

#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "logic/binary_frame.hpp"
#include "scripted/scripted_device_runtime.hpp"
#include "session/sim_helper_session.hpp"

namespace orvane::simhelper {

class MemoryOutputSink final : public OutputSink {
public:
    bool write(std::string_view bytes) override
    {
        std::lock_guard guard(lock_);
        bytes_.append(bytes);
        return true;
    }
    std::string bytes()
    {
        std::lock_guard guard(lock_);
        return bytes_;
    }
    std::string take()
    {
        std::lock_guard guard(lock_);
        return std::exchange(bytes_, {});
    }

private:
    std::mutex lock_;
    std::string bytes_;
};

class SessionTest : public testing::Test {
protected:
    static constexpr const char* udid = "DEVICE-1";

    SessionTest() { restart(ScriptedDeviceRuntime::fullProbe()); }
    ~SessionTest() override { session.reset(); }

    void restart(SimulatorFrameworkProbe probe)
    {
        session.reset();
        runtime = std::make_unique<ScriptedDeviceRuntime>(std::move(probe));
        device = runtime->addDevice(udid);
        translator = std::make_shared<ScriptedTranslator>();
        runtime->setTranslator(translator);
        sink.take();
        session = std::make_unique<SimHelperSession>(*runtime, sink);
    }

    // Sends one line and returns the JSON lines written until the session went idle.
    std::vector<nlohmann::json> send(std::string_view line)
    {
        lastOutcome = session->handleLine(line);
        session->drainQueues();
        return jsonLines(sink.take());
    }

    // Sends one line and expects exactly one JSON answer.
    nlohmann::json answer(std::string_view line)
    {
        auto lines = send(line);
        EXPECT_EQ(lines.size(), 1u) << line;
        return lines.empty() ? nlohmann::json() : lines.front();
    }

    void attach() { ASSERT_EQ(answer(R"({"cmd":"attach","udid":"DEVICE-1"})")["message"], "attached"); }

    static std::vector<nlohmann::json> jsonLines(const std::string& bytes)
    {
        std::vector<nlohmann::json> lines;
        std::size_t at = 0;
        while (at < bytes.size()) {
            const auto end = bytes.find('\n', at);
            EXPECT_NE(end, std::string::npos) << "unterminated output: " << bytes.substr(at);
            if (end == std::string::npos)
                break;
            lines.push_back(nlohmann::json::parse(bytes.substr(at, end - at)));
            at = end + 1;
        }
        return lines;
    }

    // Whether the output read is finished, or a live stream whose last frame may still be half
    // written (a frame's header and payload are two writes to the sink).
    enum class Tail { complete, mayBeCut };

    static std::vector<BinaryFrameReader::Frame> frames(const std::string& bytes, Tail tail = Tail::complete)
    {
        BinaryFrameReader reader;
        reader.feed(bytes);
        std::vector<BinaryFrameReader::Frame> result;
        BinaryFrameReader::Frame frame;
        while (reader.next(frame) == BinaryFrameReader::ReadResult::frame)
            result.push_back(frame);
        if (tail == Tail::complete) {
            EXPECT_EQ(reader.bufferedBytes(), 0u) << "output does not end on a frame boundary";
        }
        return result;
    }

    // Waits until `predicate` holds for the output so far (bounded), and returns that output.
    std::string waitForOutput(const std::function<bool(const std::string&)>& predicate,
        std::chrono::milliseconds bound = std::chrono::milliseconds(3000))
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < deadline) {
            if (predicate(sink.bytes()))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return sink.bytes();
    }

    static SimulatorFrameworkProbe probeWithout(bool SimulatorFrameworkProbe::*flag, std::optional<std::string> reason = std::nullopt)
    {
        auto probe = ScriptedDeviceRuntime::fullProbe();
        probe.*flag = false;
        probe.fallbackReason = std::move(reason);
        return probe;
    }

    MemoryOutputSink sink;
    std::unique_ptr<ScriptedDeviceRuntime> runtime;
    std::shared_ptr<ScriptedDevice> device;
    std::shared_ptr<ScriptedTranslator> translator;
    std::unique_ptr<SimHelperSession> session;
    LineOutcome lastOutcome = LineOutcome::keepReading;
};

} // namespace orvane::simhelper
