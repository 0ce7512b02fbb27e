// The end of the run: once the application is told to terminate, nothing more waits
// for the user.
#include <gtest/gtest.h>

#include <stdexcept>

#include "FakeShell.h"
#include "forms/Application.h"

namespace spacelet {
namespace {

TEST(EndingTest, OnceTheRunIsEndingNoMessageOpens) {
    fake::FakeShell shell;
    TApplication app(shell.App);
    app.Title = "Spacelet";
    app.ShowMessage("before", AppDevice::MessageKind::About);
    app.Terminate();
    EXPECT_TRUE(shell.Desk.QuitPosted);
    app.ShowMessage("after", AppDevice::MessageKind::About);
    app.ShowException(std::runtime_error("late error"));
    ASSERT_EQ(shell.App.Messages.size(), 1u);
    EXPECT_EQ(shell.App.Messages[0].Text, "before");
    EXPECT_TRUE(shell.Desk.QuitPosted);
}

} // namespace
} // namespace spacelet
