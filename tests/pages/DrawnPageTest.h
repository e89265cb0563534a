#pragma once
// A page drawn in the page harness against its stand-in back end, in German
// before and after each test.

#include "app/App.h"
#include "tests/support/PageHarness.h"
#include "ui/Translate.h"

#include <gtest/gtest.h>

#include <functional>

namespace testing_support {

template <class BackEnd, class Page>
class DrawnPageTest : public ::testing::Test {
protected:
    DrawnPageTest() : app(server.config()), page(app) {}
    void SetUp() override {
        setLanguage("de");
        ASSERT_TRUE(server.started);
    }
    void TearDown() override { setLanguage("de"); }

    // Whether the page still has a request out.
    virtual bool busy() const = 0;

    float frame() { return ui.frame(drawer); }
    bool until(const std::function<bool()>& done) { return ui.frameUntil(drawer, done); }
    // Opens the page and draws until its first reply is there.
    void openLoaded() {
        page.open();
        ASSERT_TRUE(until([&] { return page.loaded && !busy(); }));
        frame();
    }
    bool waitIdle() { return until([&] { return !busy(); }); }

    BackEnd server;
    App app;
    Page page;
    PageHarness ui;
    PageHarness::Draw drawer = [this](ImVec2 o, float w) { return page.draw(o, w); };
};

}  // namespace testing_support
