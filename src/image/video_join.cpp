/*
 * Joins the segments of a split run by copying their packets, without decoding a picture.
 * join_segments works in two passes. check_parts first opens each segment in turn, reads its tag
 * and stream parameters and refuses a set that does not fit, all before the output is opened. The
 * second pass opens the segments again, shifts each packet's times by its segment's first picture
 * and counts the packets against the tag. Errors leave as exceptions, so open inputs and the
 * packet are released by destructors.
 */
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "image/ffmpeg.h"
#include "image/video.h"

namespace vexil::image {

namespace {

// A segment's own account of itself, from the tag the writer gave it.
struct Tag {
    Segment segment;
    int fps = 0, quality = 0;
};

std::optional<Tag> parse_tag(const char* text) {
    Tag t;
    Segment& s = t.segment;
    // %n stores how far the match got and is not counted among the 7 conversions. A tag with
    // anything after the quality is thus refused; when a conversion fails, the || stops before
    // `used` is looked at.
    int used = 0;
    if (std::sscanf(text, "vexil segment %ld/%ld pictures %ld:%ld of %ld at %d fps quality %d%n", &s.part, &s.parts,
                    &s.first, &s.end, &s.total, &t.fps, &t.quality, &used) != 7 ||
        text[used] != '\0')
        return std::nullopt;
    // Parts count from 0 and `end` is exclusive: "1/4 pictures 48:96 of 192" is the second of four
    // parts and holds pictures 48 to 95. A part without pictures (first equal to end) passes. fps
    // must not be 0 because it becomes the denominator of the output's time base.
    if (s.parts < 1 || s.part < 0 || s.part >= s.parts || s.first < 0 || s.end < s.first || s.total < s.end ||
        t.fps < 1 || t.fps > 240)
        return std::nullopt;
    return t;
}

// A segment opened for reading; closed when dropped.
class Opened {
  public:
    explicit Opened(const std::string& path) : path_(path) {
        const int r = lib().avformat_open_input(&in_, path.c_str(), nullptr, nullptr);
        if (r < 0) av_fail("cannot read " + path, r);
        try {
            read_tag();
        } catch (...) {
            // A constructor that throws gets no destructor call, so the input must be closed here.
            lib().avformat_close_input(&in_);
            throw;
        }
    }
    ~Opened() { lib().avformat_close_input(&in_); }
    // A copy would close the same context a second time.
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;

    const Tag& tag() const { return tag_; }
    const Segment& segment() const { return tag_.segment; }
    // Index 0 exists in every constructed object, since read_tag refuses a file without exactly
    // one stream.
    const AVStream* stream() const { return in_->streams[0]; }
    AVFormatContext* context() const { return in_; }

  private:
    void read_tag() {
        const std::string& path = path_;
        if (in_->nb_streams != 1 || in_->streams[0]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
            av_fail(path + ": not a segment of a vexil run (a segment holds one video stream and nothing else)");
        // A missing comment and one that does not parse are refused alike.
        const AVDictionaryEntry* e = lib().av_dict_get(in_->metadata, "comment", nullptr, 0);
        const std::optional<Tag> tag = e ? parse_tag(e->value) : std::nullopt;
        if (!tag)
            av_fail(path + ": not a segment of a vexil run (those are written by vexil render with --shard I/N "
                           "--shard-mode block)");
        tag_ = *tag;
    }

    std::string path_;
    AVFormatContext* in_ = nullptr;
    Tag tag_;
};

// What a segment's pictures must share with the first's to be joined.
struct Coding {
    AVCodecID codec;
    int width, height, format;
    // Codec setup data kept outside the packets. The output carries only the first segment's, so
    // the others must match it byte for byte.
    std::string extradata;
    int fps, quality;

    explicit Coding(const Opened& o) {
        const AVCodecParameters* p = o.stream()->codecpar;
        codec = p->codec_id;
        width = p->width;
        height = p->height;
        format = p->format;
        if (p->extradata) extradata.assign(reinterpret_cast<const char*>(p->extradata), p->extradata_size);
        fps = o.tag().fps;
        quality = o.tag().quality;
    }
    // Compares every field, including format and extradata, which words() does not print.
    bool operator==(const Coding&) const = default;
    std::string words() const {
        return std::string(lib().avcodec_get_name(codec)) + " " + std::to_string(width) + " x " +
               std::to_string(height) + " at " + std::to_string(fps) + " fps, quality " + std::to_string(quality);
    }
};

// Takes an exclusive end but prints an inclusive one: (48, 96) gives "pictures 48 to 95", (5, 6)
// gives "picture 5".
std::string pictures(long first, long end) {
    return end - first == 1 ? "picture " + std::to_string(first)
                            : "pictures " + std::to_string(first) + " to " + std::to_string(end - 1);
}

// Device and inode identify a file however its path is spelled or linked. False when either file
// does not exist, as with an output not made before.
bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Both ends are inclusive here, unlike in pictures().
std::string part_numbers(long first, long last) {
    return first == last ? "part " + std::to_string(first)
                         : "parts " + std::to_string(first) + " to " + std::to_string(last);
}

// Every check that needs only the segments' headers, one file open at a
// time; returns the coding they share.
Coding check_parts(const std::vector<std::string>& parts, const std::string& output, VideoFormat format) {
    if (parts.empty()) av_fail("no segments to join");
    std::optional<Coding> coding;
    std::vector<Segment> segments;
    for (const std::string& path : parts) {
        // Judged by extension alone; a path with no known extension yields an empty optional,
        // which also differs from `format`.
        if (video_format(path) != format)
            av_fail(path + ": the segments of " + output + " are " + (format == VideoFormat::mp4 ? ".mp4" : ".webm") +
                    " files like it");
        if (same_file(path, output)) av_fail("-o " + output + " is one of the segments: give another name");
        const Opened o(path);
        if (!coding) coding.emplace(o);
        else if (!(Coding(o) == *coding))
            av_fail(path + " is " + Coding(o).words() + ", " + parts.front() + " " + coding->words() +
                    ": only the segments of one run join");
        const Segment& s = o.segment();
        // With the part count and total the same everywhere, the loops below can compare part
        // numbers and picture ranges directly.
        if (!segments.empty() && (s.parts != segments.front().parts || s.total != segments.front().total))
            av_fail(path + " is part of a run of " + std::to_string(s.parts) + " parts and " +
                    std::to_string(s.total) + " pictures, " + parts.front() + " of one of " +
                    std::to_string(segments.front().parts) + " and " + std::to_string(segments.front().total) +
                    ": only the segments of one run join");
        segments.push_back(s);
    }
    // The order first: a part out of place would otherwise read as parts missing.
    for (std::size_t k = 1; k < segments.size(); ++k) {
        // Looking at neighbours is enough: in 0, 1, 0 the repeat shows as a step back. After this
        // loop the part numbers strictly rise.
        if (segments[k].part == segments[k - 1].part)
            av_fail(parts[k] + " and " + parts[k - 1] + " are both part " + std::to_string(segments[k].part) +
                    " of the run");
        if (segments[k].part < segments[k - 1].part)
            av_fail(parts[k] + " (part " + std::to_string(segments[k].part) + ") is given after " + parts[k - 1] +
                    " (part " + std::to_string(segments[k - 1].part) +
                    "): give the segments in order, as NAME.part*.EXT lists them");
    }
    // The first picture not yet covered. If part 0 ends at 48 and the next file is part 2 starting
    // at 96, pictures 48 to 95 and part 1 are reported missing.
    long expected = 0;
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const Segment& s = segments[k];
        // Cannot hold for k = 0, where expected is 0 and first is not negative, so parts[k - 1]
        // exists.
        if (s.first < expected)
            av_fail(parts[k] + " starts at picture " + std::to_string(s.first) + ", within " + parts[k - 1] +
                    ": only the segments of one run join");
        if (s.first > expected)
            av_fail(pictures(expected, s.first) + " of the run missing: " +
                    (k > 0 ? part_numbers(segments[k - 1].part + 1, s.part - 1) + " between " + parts[k - 1] +
                                 " and " + parts[k]
                           : part_numbers(0, s.part - 1) + " before " + parts[k]) +
                    " not given");
        expected = s.end;
    }
    const Segment& last = segments.back();
    // Missing parts at the end leave no gap between neighbours, so only this check finds them.
    // Coverage is counted in pictures: an absent part that holds none is not reported.
    if (last.end != last.total)
        av_fail(pictures(last.end, last.total) + " of the run missing: " +
                part_numbers(last.part + 1, last.parts - 1) + " after " + parts.back() + " not given");
    return *coding;
}

}  // namespace

Joined join_segments(const std::vector<std::string>& parts, const std::string& output) {
    const std::optional<VideoFormat> format = video_format(output);
    if (!format || *format == VideoFormat::gif)
        av_fail("-o " + output + ": segments join into an .mp4 or a .webm movie (GIFs are not made in segments)");
    lib().av_log_set_level(AV_LOG_QUIET);  // what goes wrong is said once, naming the file
    const Coding coding = check_parts(parts, output, *format);
    // One tick is one picture, so in this base a packet's time is a picture number.
    const AVRational tick{1, coding.fps};

    MuxedFile out(output, *format == VideoFormat::mp4 ? "mp4" : "webm");
    AVStream* stream = lib().avformat_new_stream(out.context(), nullptr);
    AVPacket* packet = lib().av_packet_alloc();
    if (!stream || !packet) throw std::bad_alloc();
    // Holds the pointer by reference and frees the packet on every way out, exceptions included.
    struct PacketFreed {
        AVPacket*& p;
        ~PacketFreed() { lib().av_packet_free(&p); }
    } freed{packet};
    {
        const Opened first(parts.front());
        const int r = lib().avcodec_parameters_copy(stream->codecpar, first.stream()->codecpar);
        if (r < 0) av_fail("the segments' parameters", r);
    }
    // Zero leaves the choice of tag to the output's muxer instead of carrying over the input's.
    stream->codecpar->codec_tag = 0;
    // FFmpeg muxers may replace this base when the header is written, so later code must not
    // assume it still equals `tick`.
    stream->time_base = tick;
    out.start();

    Joined joined;
    joined.codec = lib().avcodec_get_name(coding.codec);
    for (const std::string& path : parts) {
        const Opened in(path);
        const Segment& s = in.segment();
        long count = 0;
        for (;;) {
            const int r = lib().av_read_frame(in.context(), packet);
            if (r == AVERROR_EOF) break;
            if (r < 0) av_fail("cannot read " + path, r);
            // For example, with a stream base of 1/12288 at 24 fps, a pts of 512 becomes 1; in a
            // segment starting at picture 48 it then moves to 49.
            lib().av_packet_rescale_ts(packet, in.stream()->time_base, tick);
            // The segment's times count from its own start: moved to the run's.
            packet->pts += s.first;
            // Shifted as far as the pts, which keeps the distance between decoding and showing a
            // picture.
            packet->dts += s.first;
            // Zero means unknown to FFmpeg; one tick is one picture's length.
            if (packet->duration == 0) packet->duration = 1;
            // The byte position belongs to the input file; -1 marks it unknown.
            packet->pos = -1;
            out.write(packet, tick, stream);
            lib().av_packet_unref(packet);
            ++count;
        }
        // The header checks trusted the tag; this compares it with the packets really read.
        // Throwing here skips out.finish().
        if (count != s.end - s.first)
            av_fail(path + " holds " + std::to_string(count) + " pictures, not the " + std::to_string(s.end - s.first) +
                    " of its part (" + pictures(s.first, s.end) + "): the segment is damaged");
        joined.pictures += count;
    }
    out.finish();
    return joined;
}

}  // namespace vexil::image
