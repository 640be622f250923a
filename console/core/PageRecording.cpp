#include "PageRecording.h"

#include <utility>

namespace sqx {

PageRecording::PageRecording(const CastHeader& header, std::string ending, std::size_t maxBytes)
    : lines_(CastHeaderLine(header)), ending_(std::move(ending)), maxBytes_(maxBytes) {}

void PageRecording::Record(std::chrono::microseconds at, std::string_view frame,
                           const ScreenModel& model) {
    if (full_ || frame.empty()) return;
    Add(CastEventLine(at, frame));
    for (const std::string& label : chapters_.Next(model)) Add(CastMarkerLine(at, label));
    if (!full_) lastAt_ = at;
}

// Once one line does not fit, none after it goes in: a later, shorter one
// would leave a gap in the frames.
void PageRecording::Add(const std::string& line) {
    if (full_ || lines_.size() + line.size() + ending_.size() > maxBytes_) {
        full_ = true;
        return;
    }
    lines_ += line;
}

std::string PageRecording::Text() const {
    if (ending_.empty()) return lines_;
    return lines_ + CastEventLine(lastAt_, ending_);
}

}  // namespace sqx
