// The story: the briefing, the three codec calls and the teaser, and the
// playing of a call in the dialogue band under the codec frame.
//
// Every row stays within 79 characters, so nothing reaches column 80 and
// wraps. The briefing and the teaser are held in the pieces NewGame builds
// Story from; a piece may end in the middle of a word.
#include "Pause.h"
#include "SQX.h"
#include "conio.h"

using conio::gotoxy;

// The commander's briefing, rows 1-8 from (1, 1).
const char* const Briefing[BriefingPieces] = {
    "Dorvan, can you hear me?  This is Hollis Vantree, commander of the operation.\n\n",
    "We have dropped you into Snurfle Country because we believe the SNURF-",
    "HOUND has\n",
    "been hoarding the world's Snurfle supply and is set t",
    "o taint the artificial\n",
    "butter flavouring with Snurfdie and unl",
    "eash it upon the planet.  We need you to\n",
    "go in there and destroy the Snurfle supply",
    " before a drop of poison is added.\n\nTo do that, you must pass thr",
    "ough many rooms until you reach the Snurfle Horde.",
};

// Before room 1: Dorvan checks in with the Colonel.
const char* const FirstCall[FirstCallLines] = {
    "This is Dorvan.",
    "Colonel, can you hear me?",
    "Loud and clear.",
    "Dorvan, report the situation.",
    "The '$' in every room seems to be the only way through.",
    "Just as I expected.",
    "You'll need to get to that '$' to go on.",
    "Whatever you do, do not get lost in these maze-like areas.",
    "I'll reach you by Codec when we need you.",
    "The frequency is 140.85.",
    "When we want to talk to you, the Codec will flash.",
    "The Codec's receiver acts directly upon the small bones of your ears.",
    "Nobody but you will be able to hear it.",
    "Got it.\nI'm ready to move out.",
};

// Before room 5: not the Colonel after all.
const char* const SecondCall[SecondCallLines] = {
    "Hiya, Dorvan!",
    "Mirabex!",
    "Mirabex?!  I'm your mother!  I called to ask what you want on your Snurfle for\ndinner.",
    "Mother, I'm in the middle of a mission!",
    "Don't you talk back, mister!",
    "I'm very sorry, Mother.",
    "You'd better be, young man.  Now I'm off to watch my soap operas.",
    "...",
};

// After room 10: the Snurfle Horde.
const char* const ClosingCall[ClosingCallLines] = {
    "Hollis Vantree, I've made it!",
    "There is Snurfle as far as the eye can see.",
    "Dorvan!  Burn it!  Burn it down!",
    "...",
    "Burn it!",
    "Never!  I'm Dorvan Quillby!  I have a fan club and a lunchbox!  I'm going to\neat it.",
    // The next two lines each join two literals into one line of two rows.
    // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
    "It hasn't been poisoned with Snurfdie yet, but that much Snurfle would still do\n"
    "you grave harm, Dorvan.",
    "That's a chance I'm willing to take.",
    "You mustn't eat it, Dorvan!  You were cloned from Snurfle as part of the secret\n"
    "Snurfle Soldier Project.",
    "WHAT?!",
    "Ha!  I made that up.  But seriously, that stuff goes straight to your hips.",
    "Sorry, Colonel, but this is something I must do...",
    "...Fine.  Do what you have to do.",
};

// Dorvan's brother, typed under the title banner from (1, 17).
const char* const Teaser[TeaserPieces] = {
    "Dorvan, after all that Snurfle you've found, you are going to need s",
    "omething to\nwash it down with.  I have just the thing, but come and",
    " see me, your brother,\nBrisco Quillby!... **CUE DRAMATIC MUSIC**",
};

void PlayCall(const char* const Lines[], int LineCount) {
    int Line;

    gotoxy(1, 18);
    for (Line = 0; Line < LineCount; Line++) {
        TypeText(Lines[Line]);
        TextClear();
        // After the last line the next screen clears everything anyway.
        if (Line < LineCount - 1) {
            gotoxy(1, 18);
        }
    }
}
