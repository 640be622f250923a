// Snurfle Quandrivex: the game's screens and steps, one free function each,
// and the fixed texts of the story.
#pragma once

#include "apmatrix.h"
#include "apstring.h"

// The whole run: splash screens, main menu, goodbye screen. Returns 0.
int ProgramMain();

// Title banner on rows 1-16; leaves the cursor at (1, 17).
void DisplayTitle();
// The instructions page, held until a key is pressed.
void Instructions();

// One whole game, from the briefing to the teaser, or to Escape in a room.
void NewGame();

// Types String letter by letter, then waits under the key prompt.
void TypeText(apstring String);
// Flashes the call sign, then draws the codec frame; cursor left at (1, 17).
void DisplayCodec();
// Plays a codec conversation, one line at a time, in the dialogue band.
void PlayCall(const char* const Lines[], int LineCount);

// The cell (X, Y) of room CurrentLevel: 'X', ' ' or '$'. Ends the program
// with status 1 for a room outside 1-10.
char LevelPart(int CurrentLevel, int X, int Y);
// Draws the room screen: labels, room number and grid.
void DisplayMap(apmatrix<char> Level, int CurrentLevel);
// Moves Dorvan through the room until he reaches the last column or row, or
// Escape is pressed. Returns the last key read, upper-cased.
char PlayRoom(const apmatrix<char>& Level, int& DorvanX, int& DorvanY);

// The story: the briefing and the teaser in the pieces Story is built from,
// and the three codec conversations line by line.
inline constexpr int BriefingPieces = 10;
inline constexpr int FirstCallLines = 14;
inline constexpr int SecondCallLines = 8;
inline constexpr int ClosingCallLines = 13;
inline constexpr int TeaserPieces = 3;
extern const char* const Briefing[BriefingPieces];
extern const char* const FirstCall[FirstCallLines];
extern const char* const SecondCall[SecondCallLines];
extern const char* const ClosingCall[ClosingCallLines];
extern const char* const Teaser[TeaserPieces];
