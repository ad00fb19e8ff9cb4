#pragma once
// The fixture base of every test that builds forms: clean test seams, message
// boxes recorded instead of shown, the application's title fixed, and a wait
// for a form's pending paint.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/testing/TestSeams.h"

class TPlatformTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestSeams() = {};
        TestSeams().ShowMessage = [this](const std::string& caption, const std::string& text) {
            Messages.push_back({caption, text});
        };
        Application->Title = "Tolvane Test";
    }
    void TearDown() override { TestSeams() = {}; }

    // Turns the event loop until the paint the form asked for has run. The
    // limit only catches a paint that never comes; it measures nothing.
    static void WaitForPaint(const TForm& form)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (form.PaintPending() && std::chrono::steady_clock::now() < deadline)
            Application->ProcessMessages();
        ASSERT_FALSE(form.PaintPending()) << "the paint never ran";
    }

    // The texts of the message boxes shown, in order.
    std::vector<std::string> MessageTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& message : Messages)
            texts.push_back(message.Text);
        return texts;
    }

    struct TMessageBox {
        std::string Caption, Text;
        friend bool operator==(const TMessageBox&, const TMessageBox&) = default;
    };
    std::vector<TMessageBox> Messages;
};
