// The load step's marks and the options' click actions.
#include "form3_fixture.h"

namespace {

// A view state that no option of any frame matches: the name differs from "宋体" by a space.
const ViewState unmatched{13.5f, 0x123456, QStringLiteral("宋体 "), 0x654321};

TEST_F(Form3Test, firstOpening_marksTheDefaultsAndNothingElse) {
    const ViewState before = state();
    EXPECT_EQ(before, (ViewState{12, 0x000000, QStringLiteral("宋体"), 0xFFFFFF}));
    Form3& form = openForm3();
    EXPECT_EQ(marked(form), names({"Option1", "Option6", "Option7", "Option14"}));
    // The load step may only read the view. Comparing the state before and after shows that
    // marking an option does not trigger its click action.
    EXPECT_EQ(state(), before);
}

TEST_F(Form3Test, eachOption_changesOnlyItsPropertyAndIsMarkedOnReopening) {
    // Each change edits one field of a copy of the unmatched state, so the comparison also proves
    // that the other three properties stay put. The sizes are those the view reads back, which are
    // whole pixels at 96 dpi: the option labelled 14 would need 18.67 pixels, gets 19 and so reads
    // 14.25.
    const struct {
        const char* option;
        void (*change)(ViewState&);
    } cases[] = {
        {"Option1", [](ViewState& s) { s.size = 12; }},
        {"Option2", [](ViewState& s) { s.size = 14.25f; }},
        {"Option3", [](ViewState& s) { s.size = 15.75f; }},
        {"Option4", [](ViewState& s) { s.size = 20.25f; }},
        {"Option5", [](ViewState& s) { s.size = 21.75f; }},
        {"Option6", [](ViewState& s) { s.fore = 0x000000; }},
        {"Option8", [](ViewState& s) { s.fore = 0x0000FF; }},
        {"Option9", [](ViewState& s) { s.fore = 0xFF901E; }},
        {"Option10", [](ViewState& s) { s.fore = 0x7FFF00; }},
        {"Option11", [](ViewState& s) { s.fore = 0x908070; }},
        {"Option7", [](ViewState& s) { s.name = QStringLiteral("宋体"); }},
        {"Option12", [](ViewState& s) { s.name = QStringLiteral("楷体"); }},
        {"Option13", [](ViewState& s) { s.name = QStringLiteral("黑体"); }},
        {"Option14", [](ViewState& s) { s.back = 0xFFFFFF; }},
        {"Option15", [](ViewState& s) { s.back = 0x000000; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        setState(unmatched);
        // A view that matches no option leaves every frame unmarked, and loading changes
        // nothing.
        Form3* form = &openForm3();
        EXPECT_EQ(marked(*form), QStringList{});
        EXPECT_EQ(state(), unmatched);

        click(*form, c.option);
        ViewState expected = unmatched;
        c.change(expected);
        EXPECT_EQ(state(), expected);
        // The frames that got no click stay unmarked, since their properties still match no
        // option.
        EXPECT_EQ(marked(*form), names({c.option}));

        closeForm3();
        // The earlier window was discarded, so these marks can only come from the view's own
        // values.
        form = &openForm3();
        EXPECT_EQ(marked(*form), names({c.option}));
        EXPECT_EQ(state(), expected);
        // The window has to go before the next row calls setState(), because opening it while it
        // is still open keeps the old marks instead of loading them again.
        closeForm3();
    }
}

TEST_F(Form3Test, sizesOtherThanTheFiveReadBacks_leaveTheSizeFrameUnmarked) {
    // 14 itself cannot be read back: 14 points are no whole number of pixels at 96 dpi.
    for (const float size : {13.5f, 15.0f, 21.0f, 12.75f, 24.0f}) {
        SCOPED_TRACE(size);
        // All five sizes are whole pixels (18, 20, 28, 17 and 32), so the view keeps them as
        // given. 15, 21 and 12.75 lie close to 15.75, 21.75 and 12, which shows that the match is
        // exact and not the nearest size.
        text1().setFontSize(size);
        EXPECT_EQ(marked(openForm3()), names({"Option6", "Option7", "Option14"}));
        closeForm3();
    }
}

TEST_F(Form3Test, blackOnBlack_marksBothBlackOptions) {
    Form3& form = openForm3();
    click(form, "Option15");
    // The text is black by default, so Option6 stays marked next to Option15. The two options
    // share a caption but belong to different frames and set different properties.
    EXPECT_EQ(marked(form), names({"Option1", "Option6", "Option7", "Option15"}));
    EXPECT_EQ(text1().foreColor(), 0x000000u);
    EXPECT_EQ(text1().backColor(), 0x000000u);
    closeForm3();
    EXPECT_EQ(marked(openForm3()), names({"Option1", "Option6", "Option7", "Option15"}));
}

TEST_F(Form3Test, clicks_combineFreelyAcrossFrames) {
    Form3& form = openForm3();
    // Option4 and Option2 are in the same frame, so the later click wins and the size ends at
    // 14.25, while the clicks in between keep their effect.
    for (const char* option : {"Option4", "Option11", "Option12", "Option15", "Option2"}) {
        click(form, option);
    }
    EXPECT_EQ(state(), (ViewState{14.25f, 0x908070, QStringLiteral("楷体"), 0x000000}));
    EXPECT_EQ(marked(form), names({"Option2", "Option11", "Option12", "Option15"}));
}

}  // namespace
