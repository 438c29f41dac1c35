// Sessions of the fault cases: answering a program's questions, and the
// creator making the batch NEWS with every question declined.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "fault_support.h"
#include "harness.h"

namespace tack::fault {

// Waits until the session shows text on some row, then types keys.
inline void Answer(e2e::Session& session, const std::string& text, const std::string& keys) {
    ASSERT_TRUE(e2e::WaitForText(session, text)) << "waiting for \"" << text << "\"\n"
                                                 << e2e::ScreenText(session);
    e2e::TypeKeys(session, keys);
}

// Answers the creator's questions: the batch NEWS, NEWS.TXT into NEWS.SCR,
// and every other question declined.
inline void AnswerNewsDeclined(e2e::Session& session) {
    Answer(session, "Batch File Name you Wish to Create", "NEWS\r");
    Answer(session, "File you wish to read in", "NEWS.TXT\r");
    Answer(session, "File you wish to Create", "NEWS.SCR\r");
    for (const char* question : {"Have a Border?", "Center or Right Margin", "Have a Title",
                                 "Have a Footer", "Questionaire?"}) {
        Answer(session, question, "N");
    }
}

// tackmake in directory creating the batch NEWS with every question declined;
// returns its exit code and the screen's text.
inline int CreateBatch(const fs::path& directory, std::string& screen) {
    e2e::Session session;
    e2e::LaunchOptions options = e2e::Program(Program("tackmake"));
    options.workingDirectory = directory.string();
    EXPECT_TRUE(e2e::Start(session, options)) << session.error;
    AnswerNewsDeclined(session);
    e2e::ExitStatus status = e2e::WaitForExit(session);
    EXPECT_TRUE(status.ended);
    EXPECT_EQ(e2e::ModeDifferences(session.modesBefore, session.modesAfter), "");
    screen = e2e::ScreenText(session);
    return status.code;
}

}  // namespace tack::fault
