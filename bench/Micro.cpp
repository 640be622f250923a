// sqx_micro: inner loops timed with Google Benchmark, each answering one
// question about where the time of a frame goes.
//   TextClearIntoModel  what the 632 gotoxy + blank insertions of one band
//                       clearing cost before anything reaches a terminal
//   DecodeKey           decoding one typed key
//   DecodeCursorKeys    decoding a burst of 64 cursor-key sequences
//   AppendLetters       apstring grown one letter at a time to the
//                       briefing's 472 characters (buffer doubling)
//   RecordFrame         what --record adds to the frame path: a typed
//                       letter's frame (1 byte) and a room move's (10 bytes)
//                       queued for the recorder's writer thread
//   ReadChapters        what --record adds to it besides: the room's screen
//                       read for a chapter after one move
#include <benchmark/benchmark.h>

#include <string>

#include "Chapters.h"
#include "ConsoleError.h"
#include "KeyDecoder.h"
#include "Pause.h"
#include "Recorder.h"
#include "ScriptedConsole.h"
#include "apstring.h"

namespace {

void TextClearIntoModel(benchmark::State& state) {
    sqx::ScriptedConsole console;
    sqx::ConsoleSession session(console);
    for (auto _ : state) {
        TextClear();
        benchmark::DoNotOptimize(console.Screen().Version());
    }
    state.SetItemsProcessed(state.iterations() * 632);
}
BENCHMARK(TextClearIntoModel);

void DecodeKey(benchmark::State& state) {
    sqx::KeyDecoder decoder;
    std::int32_t now = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(decoder.Feed("k", ++now));
    }
}
BENCHMARK(DecodeKey);

void DecodeCursorKeys(benchmark::State& state) {
    sqx::KeyDecoder decoder;
    std::string burst;
    for (int i = 0; i < 64; ++i) burst += "\x1b[A";
    std::int32_t now = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(decoder.Feed(burst, ++now));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(burst.size()));
}
BENCHMARK(DecodeCursorKeys);

void AppendLetters(benchmark::State& state) {
    for (auto _ : state) {
        apstring text;
        for (int i = 0; i < 472; ++i) text += static_cast<char>('a' + i % 26);
        benchmark::DoNotOptimize(text.c_str());
    }
    state.SetItemsProcessed(state.iterations() * 472);
}
BENCHMARK(AppendLetters);

void RecordFrame(benchmark::State& state) {
    std::unique_ptr<sqx::Recorder> recorder;
    try {
        recorder =
            sqx::Recorder::Open("/dev/null", sqx::CastHeader{}, "", sqx::ExistingFile::Replace);
    } catch (const sqx::ConsoleError& error) {
        state.SkipWithError(error.what());
        return;
    }
    const std::string frame(static_cast<std::size_t>(state.range(0)), 'x');
    std::chrono::nanoseconds at{0};
    for (auto _ : state) {
        recorder->Record(at += std::chrono::microseconds(50), frame);
    }
    recorder->Finish();  // after the timed loop
}
// Fixed counts: the frames queue in memory until the writer's next batch.
BENCHMARK(RecordFrame)->Arg(1)->Arg(10)->Iterations(200'000);

void ReadChapters(benchmark::State& state) {
    sqx::ScreenModel model;
    model.Write("Life\n======\n");
    model.GotoXY(10, 1);
    model.Write("Current Level\n");
    model.GotoXY(15, 2);
    model.Write("3");
    for (int y = 0; y < 10; ++y) {
        model.GotoXY(30, 8 + y);
        model.Write("X                  X");
    }
    sqx::Chapters chapters;
    int x = 0;
    for (auto _ : state) {
        // Dorvan one cell on, as a move draws him.
        model.GotoXY(31 + x, 9);
        model.Put(' ');
        x = (x + 1) % 17;
        model.GotoXY(31 + x, 9);
        model.Put('!');
        benchmark::DoNotOptimize(chapters.Next(model));
    }
}
BENCHMARK(ReadChapters);

}  // namespace

BENCHMARK_MAIN();
