/*
 * Tests the error dialog's logic without a window: which keys answer yes or no, where the box and
 * its two buttons sit for a given window size, which clicks hit a button, and how an error number
 * and text form the message.
 */
#include <gtest/gtest.h>

#include "media/error_dialog.h"

TEST(ErrorDialog, KeysAnswerYesOrNo) {
    EXPECT_EQ(dialog_answer_for_key('y'), DIALOG_YES);
    EXPECT_EQ(dialog_answer_for_key('Y'), DIALOG_YES);
    EXPECT_EQ(dialog_answer_for_key(13), DIALOG_YES);
    EXPECT_EQ(dialog_answer_for_key('n'), DIALOG_NO);
    EXPECT_EQ(dialog_answer_for_key('N'), DIALOG_NO);
    EXPECT_EQ(dialog_answer_for_key(27), DIALOG_NO);
    EXPECT_EQ(dialog_answer_for_key(' '), DIALOG_NONE);
    EXPECT_EQ(dialog_answer_for_key('1'), DIALOG_NONE);
}

TEST(ErrorDialog, BoxIsCentredAndButtonsAnswerClicks) {
    DialogLayout l = dialog_layout(960, 540);
    EXPECT_EQ(l.box.x + l.box.w / 2, 480);
    EXPECT_EQ(l.box.y + l.box.h / 2, 270);
    // Both buttons lie inside the box, side by side, yes first.
    for (const DialogRect& b : {l.yes, l.no}) {
        EXPECT_GE(b.x, l.box.x);
        EXPECT_LE(b.x + b.w, l.box.x + l.box.w);
        EXPECT_GE(b.y, l.box.y);
        EXPECT_LE(b.y + b.h, l.box.y + l.box.h);
    }
    EXPECT_LT(l.yes.x + l.yes.w, l.no.x);
    EXPECT_EQ(dialog_answer_for_click(l, l.yes.x, l.yes.y), DIALOG_YES);
    // Buttons span x..x + w - 1 and y..y + h - 1, so the last pixel answers and one pixel past the
    // right edge does not.
    EXPECT_EQ(dialog_answer_for_click(l, l.yes.x + l.yes.w - 1, l.yes.y + l.yes.h - 1), DIALOG_YES);
    EXPECT_EQ(dialog_answer_for_click(l, l.yes.x + l.yes.w, l.yes.y), DIALOG_NONE);
    EXPECT_EQ(dialog_answer_for_click(l, l.no.x + 1, l.no.y + 1), DIALOG_NO);
    // A click inside the box but off both buttons answers nothing.
    EXPECT_EQ(dialog_answer_for_click(l, l.box.x + 2, l.box.y + 2), DIALOG_NONE);
    EXPECT_EQ(dialog_answer_for_click(l, 0, 0), DIALOG_NONE);
}

TEST(ErrorDialog, SmallWindowKeepsTheBoxInside) {
    DialogLayout l = dialog_layout(200, 100);
    EXPECT_GE(l.box.x, 0);
    EXPECT_GE(l.box.y, 0);
    EXPECT_LE(l.box.x + l.box.w, 200);
    EXPECT_LE(l.box.y + l.box.h, 100);
}

TEST(ErrorDialog, MessageNamesNumberAndText) {
    EXPECT_EQ(dialog_message(53, "File not found"), "Error 53: File not found");
    EXPECT_EQ(dialog_message(258, "Invalid handle"), "Error 258: Invalid handle");
}
