// The one text that is not fixed design: the publisher's web address, shown
// on the goodbye screen.
#pragma once

inline constexpr const char* PublisherWebAddress = "www.snurfle.example";
