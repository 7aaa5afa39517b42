#include "core/windows/display_scale_resources.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(DisplayScaleResources, XftDpiIsReadFromTheResourceText)
{
    struct Case {
        const char* text;
        std::optional<double> dotsPerInch;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"Xft.dpi:\t96\n", 96},
        {"Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 192},
        {"Xft.dpi: 144", 144},
        {"  Xft.dpi  :   120.5  \n", 120.5},
        {"Xft.dpi:\t96\nXft.dpi:\t144\n", 144},
        {"*dpi:\t192\n", 192},
        {"*.dpi:\t144\n", 144},
        {"Xft*dpi:\t120\n", 120},
        {"Xft.dpi:\t96\n*dpi:\t192\n", 96},
        {"*dpi:\t192\nXft.dpi:\t96\n", 96},
        {"! Xft.dpi:\t192\n", std::nullopt},
        {"#define Xft.dpi 192\n", std::nullopt},
        {"Xft.dpi:\t1\\\n92\n", 192},
        {"Xterm.dpi:\t192\nxft.dpi:\t192\nXft.dpix:\t192\n", std::nullopt},
        {"Xft.dpi\t192\n", std::nullopt},
        {"Xft.dpi:\t\n", std::nullopt},
        {"Xft.dpi:\tlarge\n", std::nullopt},
        {"Xft.dpi:\t96dpi\n", std::nullopt},
        {"Xft.dpi:\t0\n", std::nullopt},
        {"Xft.dpi:\t-96\n", std::nullopt},
        {"Xft.dpi:\tinf\n", std::nullopt},
        {"Xft.dpi:\tlarge\n*dpi:\t192\n", std::nullopt},
    };
    for (const auto& row : cases)
        EXPECT_EQ(DisplayScaleResources::xftDotsPerInch(row.text), row.dotsPerInch) << '"' << row.text << '"';
}

TEST(DisplayScaleResources, TheScaleIsTheResolutionOverNinetySixAndOneWithoutIt)
{
    EXPECT_EQ(DisplayScaleResources::scaleFactor(std::nullopt), 1);
    EXPECT_EQ(DisplayScaleResources::scaleFactor(96), 1);
    EXPECT_EQ(DisplayScaleResources::scaleFactor(144), 1.5);
    EXPECT_EQ(DisplayScaleResources::scaleFactor(192), 2);
}

} // namespace
} // namespace orvane
