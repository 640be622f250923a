// The five story texts against their row and piece lengths: no row may wrap,
// and each text must fill exactly the rows its staging gives it.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "SQX.h"

namespace {

// Walks the text once, counting letters into the last row and opening a new row at each line feed,
// which is itself not counted. Empty text gives one row of 0, and a closing line feed leaves a 0
// row at the end: the briefing's first piece alone gives {77, 0, 0}.
std::vector<int> RowLengths(const std::string& Text) {
    std::vector<int> Rows{0};
    for (char Letter : Text) {
        if (Letter == '\n') {
            Rows.push_back(0);
        } else {
            ++Rows.back();
        }
    }
    return Rows;
}

// 1-based positions of the line feeds in Text.
std::vector<int> LineFeeds(const std::string& Text) {
    std::vector<int> At;
    for (std::size_t Letter = 0; Letter < Text.size(); ++Letter) {
        if (Text[Letter] == '\n') {
            At.push_back(static_cast<int>(Letter) + 1);
        }
    }
    return At;
}

// The text NewGame builds: the first piece assigned, the others appended.
std::string Built(const char* const Pieces[], int Count) {
    // Joining through apstring puts its assignment and append under test along with the texts.
    // Pieces[0] is read unconditionally, so Count must be at least 1.
    apstring Story;
    Story = Pieces[0];
    for (int Piece = 1; Piece < Count; ++Piece) {
        Story += Pieces[Piece];
    }
    return std::string(Story.c_str(), static_cast<std::size_t>(Story.length()));
}

TEST(Story, BriefingPiecesAndRows) {
    // Lengths include line feeds and add up to 472, the size of the joined text checked below. An
    // empty list means the piece runs on into the next one's row.
    const struct {
        int Length;
        std::vector<int> LineFeeds;
    } Pieces[BriefingPieces] = {{79, {78, 79}}, {70, {}},   {10, {10}}, {53, {}},       {23, {23}},
                                {39, {}},       {41, {41}}, {42, {}},   {65, {35, 36}}, {50, {}}};
    for (int Piece = 0; Piece < BriefingPieces; ++Piece) {
        SCOPED_TRACE(testing::Message() << "piece " << Piece + 1 << ": " << Briefing[Piece]);
        EXPECT_EQ(static_cast<int>(std::string(Briefing[Piece]).size()), Pieces[Piece].Length);
        EXPECT_EQ(LineFeeds(Briefing[Piece]), Pieces[Piece].LineFeeds);
    }
    // The enemy unit's name is split over pieces 2 and 3.
    EXPECT_EQ(std::string(Briefing[1]).substr(70 - 6), "SNURF-");

    const std::string Text = Built(Briefing, BriefingPieces);
    EXPECT_EQ(Text.size(), 472u);
    // Rows cross piece borders, which is why the joined text is measured: the third row is piece
    // 2's 70 letters plus 9 from piece 3, and the last is 29 from piece 9 plus piece 10's 50. The
    // 465 letters and 7 line feeds make 472.
    EXPECT_EQ(RowLengths(Text), (std::vector<int>{77, 0, 79, 75, 79, 76, 0, 79}));
    EXPECT_NE(Text.find("SNURF-HOUND"), std::string::npos);
    EXPECT_NE(Text.find("Snurfdie"), std::string::npos);
    EXPECT_NE(Text.find("Hollis Vantree"), std::string::npos);
}

TEST(Story, CallLinesAndRows) {
    struct Call {
        const char* Name;
        const char* const* Lines;
        int Count;
        std::vector<std::vector<int>> Rows;
        // Counts line feeds too, so a line with rows {7, 22} adds 30.
        int Total;
    };
    const Call Calls[] = {
        {"before room 1",
         FirstCall,
         FirstCallLines,
         {{15}, {25}, {15}, {29}, {55}, {19}, {40}, {58}, {41}, {24}, {50}, {69}, {39}, {7, 22}},
         509},
        {"before room 5",
         SecondCall,
         SecondCallLines,
         {{13}, {8}, {78, 7}, {39}, {28}, {23}, {65}, {3}},
         265},
        {"closing",
         ClosingCall,
         ClosingCallLines,
         {{29}, {43}, {32}, {3}, {8}, {76, 7}, {79, 23}, {36}, {79, 24}, {6}, {75}, {50}, {33}},
         606},
    };
    for (const Call& Call : Calls) {
        SCOPED_TRACE(Call.Name);
        // Must stop the test on a mismatch, since the loop below indexes Rows by Count and would
        // otherwise read past its end.
        ASSERT_EQ(Call.Count, static_cast<int>(Call.Rows.size()));
        int Total = 0;
        for (int Line = 0; Line < Call.Count; ++Line) {
            SCOPED_TRACE(testing::Message() << "line " << Line + 1 << ": " << Call.Lines[Line]);
            EXPECT_EQ(RowLengths(Call.Lines[Line]), Call.Rows[static_cast<std::size_t>(Line)]);
            Total += static_cast<int>(std::string(Call.Lines[Line]).size());
        }
        EXPECT_EQ(Total, Call.Total);
    }
    EXPECT_NE(std::string(FirstCall[9]).find("140.85"), std::string::npos);
    EXPECT_EQ(std::string(SecondCall[1]), "Mirabex!");
    EXPECT_EQ(std::string(SecondCall[7]), "...");
    EXPECT_EQ(std::string(ClosingCall[3]), "...");
    EXPECT_EQ(std::string(ClosingCall[12]).substr(0, 3), "...");
    // The line is 50 letters long, so this takes its last three; the next line opens with dots as
    // well.
    EXPECT_EQ(std::string(ClosingCall[11]).substr(47), "...");
    // The leading line feed pins the name to the start of the second row.
    EXPECT_NE(std::string(ClosingCall[8]).find("\nSnurfle Soldier Project"), std::string::npos);
}

TEST(Story, TeaserPiecesAndRows) {
    EXPECT_EQ(std::string(Teaser[0]).size(), 68u);
    EXPECT_EQ(LineFeeds(Teaser[0]), std::vector<int>{});
    EXPECT_EQ(std::string(Teaser[1]).size(), 67u);
    EXPECT_EQ(LineFeeds(Teaser[1]), std::vector<int>{12});
    EXPECT_EQ(std::string(Teaser[2]).size(), 64u);
    EXPECT_EQ(LineFeeds(Teaser[2]), std::vector<int>{23});

    const std::string Text = Built(Teaser, TeaserPieces);
    EXPECT_EQ(Text.size(), 199u);
    // The first row is piece 1's 68 letters plus 11 from piece 2, the second 55 plus 22, and the
    // last the 41 left after piece 3's line feed.
    EXPECT_EQ(RowLengths(Text), (std::vector<int>{79, 77, 41}));
    const std::string LastRow = Text.substr(Text.rfind('\n') + 1);
    EXPECT_EQ(LastRow.substr(0, 18), "Brisco Quillby!...");
    EXPECT_EQ(LastRow.substr(LastRow.size() - 2), "**");
}

}  // namespace
