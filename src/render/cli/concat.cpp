/*
 * Runs the concat command: reads the segment names and the output name, hands them to
 * image::join_segments, and reports the result. Messages and the summary line go to err, while
 * only the help text goes to out. The exit status tells a usage error (2) from a join that failed
 * (1).
 */
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "image/video.h"
#include "molecule/text.h"
#include "render/cli/command.h"

namespace vexil::render {

namespace {

constexpr const char* kConcatHelpPointer = "Run 'vexil concat --help' for its use.\n";

}  // namespace

int run_concat(int argc, char** argv, std::FILE* out, std::FILE* err) {
    CLI::App app(
        "Join the movie segments that vexil render writes under --shard I/N --shard-mode block\n"
        "(NAME.part0000.mp4, NAME.part0001.mp4, ...) into one movie, without encoding them again:\n"
        "the movie one run would have made.",
        "vexil concat");
    std::vector<std::string> parts;
    std::string output;
    bool quiet = false;
    app.add_option("SEGMENTS", parts, "the segments in order, e.g. run.part*.mp4")->required();
    app.add_option("-o,--output", output, "the movie to write, .mp4 or .webm as the segments are")
        ->type_name("FILE")
        ->required();
    app.add_flag("-q,--quiet", quiet, "no summary line");
    // CallForHelp derives from ParseError in CLI11, so it has to be caught first; otherwise asking
    // for help would end as a usage error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), out);
        return 0;
    } catch (const CLI::ParseError& e) {
        // The parser's message can quote words from the command line, so it goes through
        // molecule::escaped before it is printed.
        std::fprintf(err, "vexil: %s\n%s", molecule::escaped(e.what()).c_str(), kConcatHelpPointer);
        return 2;
    }
    // Started after the parse, so the seconds in the summary cover the joining alone.
    const auto start = std::chrono::steady_clock::now();
    try {
        const image::Joined joined = image::join_segments(parts, output);
        if (!quiet)
            std::fprintf(err, "%s: %ld pictures from %zu segments, %s, %.2f s\n", output.c_str(), joined.pictures,
                         parts.size(), joined.codec.c_str(),
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        return 0;
    } catch (const image::VideoError& e) {
        std::fprintf(err, "vexil: %s\n", e.what());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(err, "vexil: out of memory\n");
        return 1;
    }
}

}  // namespace vexil::render
