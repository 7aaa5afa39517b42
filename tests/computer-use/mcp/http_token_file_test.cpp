#include "mcp/http_token_file.hpp"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orvane::mcp {
namespace {

class HttpTokenFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = testing::TempDir() + "mcp-token-XXXXXX";
        ASSERT_NE(mkdtemp(folder_.data()), nullptr);
    }
    void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }

    std::string file(const std::string& name, const std::string& text, mode_t mode)
    {
        const auto path = folder_ + "/" + name;
        std::ofstream(path) << text;
        chmod(path.c_str(), mode);
        return path;
    }

    std::string folder_;
};

TEST_F(HttpTokenFileTest, ReadsATrimmedTokenOnlyFromAFileOnlyItsOwnerCanRead)
{
    struct Case {
        std::string text;
        mode_t mode;
        std::optional<std::string> token;
    };
    const std::vector<Case> cases = {
        {"  s3cret\n", 0600, "s3cret"},
        {"s3cret", 0400, "s3cret"},
        {"s3cret", 0640, std::nullopt},
        {"s3cret", 0604, std::nullopt},
        {" \n\t", 0600, std::nullopt},
        {std::string(5000, 'x'), 0600, std::nullopt},
    };
    int index = 0;
    for (const auto& row : cases) {
        std::string failure;
        const auto token = HttpTokenFile::read(file("token" + std::to_string(index++), row.text, row.mode), failure);
        EXPECT_EQ(token ? std::optional(token->token) : std::nullopt, row.token) << row.text.substr(0, 20) << " " << row.mode;
        EXPECT_EQ(failure.empty(), row.token.has_value()) << failure;
    }
    std::string failure;
    EXPECT_FALSE(HttpTokenFile::read(folder_ + "/missing", failure));
}

TEST_F(HttpTokenFileTest, GeneratesADistinctTokenInAPrivateFileAndRemovesIt)
{
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> runtime = previous ? std::optional<std::string>(previous) : std::nullopt;
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    std::string failure;
    const auto first = HttpTokenFile::generate(failure);
    const auto second = HttpTokenFile::generate(failure);
    ASSERT_TRUE(first && second) << failure;
    EXPECT_EQ(first->token.size(), 64u);
    EXPECT_NE(first->token, second->token);
    struct stat status {};
    ASSERT_EQ(stat(first->path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(first->generatedFolder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // What the server wrote is what a client reads.
    const auto read = HttpTokenFile::read(first->path, failure);
    ASSERT_TRUE(read) << failure;
    EXPECT_EQ(read->token, first->token);
    HttpTokenFile::removeGenerated(*first);
    HttpTokenFile::removeGenerated(*second);
    EXPECT_NE(stat(first->generatedFolder.c_str(), &status), 0);
    if (runtime)
        setenv("XDG_RUNTIME_DIR", runtime->c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
} // namespace orvane::mcp
