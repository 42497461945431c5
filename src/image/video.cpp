/*
 * Turns rendered RGB pictures into an MP4, WebM or GIF movie, and names and tags the segments of
 * one made in parts. The constructor picks an encoder, opens it and writes the container's header;
 * add() converts each picture to the encoder's pixel format, sends it and writes the packets that
 * are ready; finish() flushes the encoder before it completes the file. They share one State,
 * whose picture count and group start turn each encoder's own times into the movie's. A writer
 * dropped before finish() leaves no movie behind.
 */
#include "image/video.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "base/threads.h"
#include "image/ffmpeg.h"

namespace vexil::image {

namespace {

// Encoder threads, fixed so that the bytes are the same on every machine.
constexpr int kEncoderThreads = 4;
// The 256 colours of a GIF, chosen once from its first picture by cutting
// the box of its colours at the median of its longest side, then kept: a
// colour is the nearest of them, looked up by its top five bits a channel.
class Palette {
  public:
    // Takes tightly packed RGB triples, with no padding between rows. Equal colours are kept as
    // often as they occur, so both the medians and the averages below are weighted by pixel count.
    explicit Palette(const std::vector<uint8_t>& rgb) {
        std::vector<uint32_t> colours;
        colours.reserve(rgb.size() / 3);
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
            colours.push_back(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
        std::sort(colours.begin(), colours.end());
        struct Box {
            std::size_t from, to;  // into colours
        };
        std::vector<Box> boxes{{0, colours.size()}};
        auto channel = [](uint32_t c, int k) { return int(c >> (16 - 8 * k) & 0xff); };
        // Each pass adds one box. It stops early when no box holds two different colours, so a
        // picture of three colours yields three entries.
        while (boxes.size() < 256) {
            // The box with the widest channel, cut at that channel's median.
            int best = -1, best_k = 0, widest = 0;
            for (std::size_t b = 0; b < boxes.size(); ++b) {
                // A box of one pixel cannot be cut; this also skips the empty box that an empty
                // picture gives.
                if (boxes[b].to - boxes[b].from < 2) continue;
                for (int k = 0; k < 3; ++k) {
                    int lo = 255, hi = 0;
                    for (std::size_t i = boxes[b].from; i < boxes[b].to; ++i) {
                        lo = std::min(lo, channel(colours[i], k));
                        hi = std::max(hi, channel(colours[i], k));
                    }
                    // Strictly wider only: a box of one repeated colour is never chosen, and a tie
                    // goes to the earlier box, then to red before green before blue.
                    if (hi - lo > widest) widest = hi - lo, best = static_cast<int>(b), best_k = k;
                }
            }
            if (best < 0) break;
            Box& box = boxes[best];
            auto first = colours.begin() + static_cast<long>(box.from), last = colours.begin() + static_cast<long>(box.to);
            std::sort(first, last, [&](uint32_t a, uint32_t b) { return channel(a, best_k) < channel(b, best_k); });
            // With at least two pixels both halves are non-empty: a box from 10 to 15 is cut at
            // 12, into two pixels and three.
            const std::size_t middle = box.from + (box.to - box.from) / 2;
            // The upper half is copied and the old box shortened before push_back, which may move
            // the vector's storage and leave the reference `box` dangling.
            const Box upper{middle, box.to};
            box.to = middle;
            boxes.push_back(upper);
        }
        for (const Box& box : boxes) {
            uint64_t sum[3] = {0, 0, 0};
            for (std::size_t i = box.from; i < box.to; ++i)
                for (int k = 0; k < 3; ++k) sum[k] += static_cast<uint64_t>(channel(colours[i], k));
            // The 1 avoids a division by zero for an empty picture, whose only box becomes black.
            const uint64_t n = std::max<uint64_t>(1, box.to - box.from);
            entries_.push_back({static_cast<uint8_t>(sum[0] / n), static_cast<uint8_t>(sum[1] / n),
                                static_cast<uint8_t>(sum[2] / n)});
        }
        // The nearest entry is found once for each of the 32768 keys, so index() is a single table
        // read. The 4 puts each channel at the middle of its cell of eight values: 31 stands for
        // 248 to 255 and is measured as 252.
        for (uint32_t key = 0; key < lookup_.size(); ++key) {
            const int r = int(key >> 10 & 31) << 3 | 4, g = int(key >> 5 & 31) << 3 | 4, b = int(key & 31) << 3 | 4;
            long nearest = -1;
            for (std::size_t e = 0; e < entries_.size(); ++e) {
                const long dr = r - entries_[e][0], dg = g - entries_[e][1], db = b - entries_[e][2];
                const long d = dr * dr + dg * dg + db * db;
                // On equal distances the entry with the lower number stays.
                if (nearest < 0 || d < nearest) nearest = d, lookup_[key] = static_cast<uint8_t>(e);
            }
        }
    }

    // The key must be packed as in the constructor: (255, 128, 0) gives 31, 16, 0, hence 31 * 1024
    // + 16 * 32 = 32256. Colours that share a cell get the same entry.
    uint8_t index(const uint8_t* rgb) const {
        return lookup_[uint32_t(rgb[0] >> 3) << 10 | uint32_t(rgb[1] >> 3) << 5 | uint32_t(rgb[2] >> 3)];
    }
    // As AVFrame's palette wants it: 0xAARRGGBB, 256 entries.
    void fill(uint32_t* out) const {
        // The frame's palette has 256 places however few colours were found; the rest are filled
        // with opaque black.
        for (std::size_t e = 0; e < 256; ++e)
            out[e] = e < entries_.size()
                         ? 0xff000000u | uint32_t(entries_[e][0]) << 16 | uint32_t(entries_[e][1]) << 8 | entries_[e][2]
                         : 0xff000000u;
    }

  private:
    // At most 256, so that an entry's number fits the byte stored in lookup_.
    std::vector<std::array<uint8_t, 3>> entries_;
    std::array<uint8_t, 1 << 15> lookup_{};
};

}  // namespace

// Goes by the ending alone, ASCII capitals folded: "a/Film.MP4" is mp4. A dot in a folder's name
// does not count, so "clips.mp4/film" has no format.
std::optional<VideoFormat> video_format(std::string_view path) {
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return std::nullopt;
    std::string ext(path.substr(dot + 1));
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (ext == "mp4") return VideoFormat::mp4;
    if (ext == "webm") return VideoFormat::webm;
    if (ext == "gif") return VideoFormat::gif;
    return std::nullopt;
}

std::string segment_name(const std::string& movie, long part, long parts) {
    std::string digits = std::to_string(part);
    // At least four digits, more when the last part's number needs them, so that the names of a
    // run sort in order: part 3 of 12 of "out/film.mp4" is "out/film.part0003.mp4".
    const std::size_t width = std::max<std::size_t>(4, std::to_string(parts - 1).size());
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    const std::size_t slash = movie.rfind('/');
    const std::size_t dot = movie.rfind('.');
    // The dot must lie in the file's own name and not begin it after a slash: "a.b/film" and
    // "out/.film" get the part number at their end.
    const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    if (!extension) return movie + ".part" + digits;
    return movie.substr(0, dot) + ".part" + digits + movie.substr(dot);
}

// What a segment says of itself: its place in the run and the settings that
// the codec's parameters do not show.
std::string segment_tag(const Segment& s, int fps, int quality) {
    // The constructor stores this as the file's "comment" metadata, with the quality already
    // clamped: a setting of 120 is recorded as 100.
    return "vexil segment " + std::to_string(s.part) + "/" + std::to_string(s.parts) + " pictures " +
           std::to_string(s.first) + ":" + std::to_string(s.end) + " of " + std::to_string(s.total) + " at " +
           std::to_string(fps) + " fps quality " + std::to_string(quality);
}

// All that the writer holds between calls. The destructor's body runs before the members are
// destroyed, so the encoder is freed while the muxer still exists.
struct VideoWriter::State {
    std::string path;
    VideoFormat format;
    int width, height;      // of the pictures
    int coded_w, coded_h;   // of the movie
    int fps, quality;
    const AVCodec* encoder = nullptr;
    // Optional because it can be built only once an encoder is known to exist.
    std::optional<MuxedFile> file;
    AVCodecContext* codec = nullptr;
    // Belongs to the muxer's context, so the destructor does not free it.
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Null for GIF; add() chooses between colour conversion and palette by this.
    SwsContext* scale = nullptr;
    std::vector<uint8_t> padded;  // a picture with its sides made even
    std::optional<Palette> palette;
    int64_t pictures = 0;    // given so far
    int64_t group_start = 0; // the first picture the encoder was given

    ~State() {
        // Each freed only when made: with the libraries not loaded, nothing was.
        if (scale) lib().sws_freeContext(scale);
        if (packet) lib().av_packet_free(&packet);
        if (frame) lib().av_frame_free(&frame);
        if (codec) lib().avcodec_free_context(&codec);
    }

    // An encoder with the movie's fixed settings.
    void open_encoder() {
        // Runs once for the first encoder and again for each later keyframe group. The stream's
        // parameters are copied from the first one only, so every encoder must be opened with the
        // same settings. It needs `file` to exist, as it asks the container for its flags.
        codec = lib().avcodec_alloc_context3(encoder);
        if (!codec) throw std::bad_alloc();
        AVCodecContext* c = codec;
        const bool yuv = format != VideoFormat::gif;
        c->width = coded_w;
        c->height = coded_h;
        // One tick per picture, so timestamps are simply picture numbers.
        c->time_base = AVRational{1, fps};
        c->framerate = AVRational{fps, 1};
        c->pix_fmt = yuv ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_PAL8;
        c->gop_size = static_cast<int>(keyframe_interval(fps));
        // Without B-frames packets leave in display order, and the decoding times of a new group
        // cannot reach back into the group before it.
        c->max_b_frames = 0;
        c->thread_count = kEncoderThreads;
        c->flags |= AV_CODEC_FLAG_BITEXACT | AV_CODEC_FLAG_CLOSED_GOP;
        // Such containers keep the codec's headers once for the whole stream rather than in front
        // of the keyframes.
        if (file->context()->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        const std::string name = encoder->name;
        // Quality 100 is the finest constant quantiser, 0 the coarsest.
        if (name == "libx264") {
            // x264's scale runs from 0 (finest) to 51, and the 50 rounds to nearest: quality 75
            // gives 3875 / 100 = 38, so 13.
            const int crf = 51 - (quality * 51 + 50) / 100;
            lib().av_opt_set(c->priv_data, "crf", std::to_string(crf).c_str(), 0);
            lib().av_opt_set(c->priv_data, "preset", "veryfast", 0);
            // With scenecut off, x264 adds no keyframes of its own where the picture changes
            // abruptly.
            lib().av_opt_set(c->priv_data, "x264-params", "open-gop=0:scenecut=0", 0);
        } else if (name == "libvpx-vp9") {
            // The same rounding on VP9's scale of 0 to 63: quality 50 gives 3200 / 100 = 32, so
            // 31.
            const int crf = 63 - (quality * 63 + 50) / 100;
            // With a bit rate of zero libvpx holds the quality constant; otherwise crf would only
            // be a limit within a target rate.
            c->bit_rate = 0;
            lib().av_opt_set(c->priv_data, "crf", std::to_string(crf).c_str(), 0);
            lib().av_opt_set(c->priv_data, "deadline", "realtime", 0);
            lib().av_opt_set(c->priv_data, "cpu-used", "8", 0);
            lib().av_opt_set(c->priv_data, "row-mt", "1", 0);
        } else if (yuv) {
            // For the fallback encoders: quality 80 gives 2450 / 100 = 24, so 7. FFmpeg expects
            // global_quality in lambda units, hence the factor below.
            const int q = 31 - (quality * 30 + 50) / 100;  // 1..31
            c->flags |= AV_CODEC_FLAG_QSCALE;
            c->global_quality = FF_QP2LAMBDA * q;
        }
        const int r = lib().avcodec_open2(c, encoder, nullptr);
        if (r < 0) av_fail("cannot open the " + name + " encoder", r);
    }

    // Writes the packets that are ready. EAGAIN is no failure: the encoder wants more pictures
    // before it gives another packet. `last` is for after the flush, when the end of the stream is
    // the expected way out.
    void drain(bool last) {
        for (;;) {
            const int r = lib().avcodec_receive_packet(codec, packet);
            if (r == AVERROR(EAGAIN) || (last && r == AVERROR_EOF)) return;
            if (r < 0) av_fail("encoding the movie", r);
            // Each picture lasts one tick: the last one too, which a muxer
            // would otherwise cut off.
            if (packet->duration == 0) packet->duration = 1;
            // The encoder counts from its first picture; the movie from its own.
            packet->pts += group_start;
            // Both times move by the same amount, which keeps their order: in a group that starts
            // at picture 240, time 3 becomes 243.
            packet->dts += group_start;
            file->write(packet, codec->time_base, stream);
        }
    }

    // Every packet of the encoder's pictures written; the encoder gone.
    void close_encoder() {
        // A null frame tells the encoder that no more pictures come. It takes none afterwards,
        // which is why the next group needs a new one.
        const int r = lib().avcodec_send_frame(codec, nullptr);
        if (r < 0) av_fail("encoding the movie", r);
        drain(true);
        // Also sets `codec` to null, so the destructor does not free it again.
        lib().avcodec_free_context(&codec);
    }
};

// If a step here throws, state_ is already a complete member and its destructor releases whatever
// was made so far.
VideoWriter::VideoWriter(const std::string& path, VideoFormat format, int width, int height,
                         const VideoSettings& settings)
    : state_(std::make_unique<State>()) {
    // The encoder's threads, made here and in add(), take no signal.
    const AsyncSignalsBlocked quiet;
    State& s = *state_;
    s.path = path;
    s.format = format;
    s.width = width;
    s.height = height;
    lib().av_log_set_level(AV_LOG_ERROR);  // the libraries' own chatter stays off the run's standard error
    const bool yuv = format != VideoFormat::gif;
    // YUV 4:2:0 stores one colour sample per two by two pixels, so both sides must be even: 641
    // becomes 642 and 640 stays.
    s.coded_w = yuv ? (width + 1) & ~1 : width;
    s.coded_h = yuv ? (height + 1) & ~1 : height;
    // A frame rate out of range is refused, while a quality out of range is clamped below.
    if (settings.fps < 1 || settings.fps > 240) av_fail("the frame rate must be from 1 to 240");
    s.fps = settings.fps;
    s.quality = std::clamp(settings.quality, 0, 100);

    const char* muxer_name = format == VideoFormat::mp4 ? "mp4" : format == VideoFormat::webm ? "webm" : "gif";
    if (format == VideoFormat::mp4) {
        // libx264 is preferred; a libavcodec built without it falls back to an MPEG-4 Part 2
        // encoder. encoder() tells which one was taken.
        s.encoder = lib().avcodec_find_encoder_by_name("libx264");
        if (!s.encoder) s.encoder = lib().avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    } else if (format == VideoFormat::webm) {
        s.encoder = lib().avcodec_find_encoder_by_name("libvpx-vp9");
        if (!s.encoder) s.encoder = lib().avcodec_find_encoder(AV_CODEC_ID_VP9);
    } else {
        s.encoder = lib().avcodec_find_encoder(AV_CODEC_ID_GIF);
    }
    if (!s.encoder) av_fail(std::string("this system's libavcodec has no encoder for ") + muxer_name);

    s.file.emplace(path, muxer_name);
    s.stream = lib().avformat_new_stream(s.file->context(), nullptr);
    s.frame = lib().av_frame_alloc();
    s.packet = lib().av_packet_alloc();
    if (!s.stream || !s.frame || !s.packet) throw std::bad_alloc();
    s.open_encoder();
    // Only after the encoder is open, since opening it fills in the headers that the container has
    // to store.
    int r = lib().avcodec_parameters_from_context(s.stream->codecpar, s.codec);
    if (r < 0) av_fail("the encoder's parameters", r);
    // Only a wish: the muxer may choose another time base when it writes the header, so write() is
    // given the codec's with each packet.
    s.stream->time_base = s.codec->time_base;

    s.frame->format = s.codec->pix_fmt;
    s.frame->width = s.codec->width;
    s.frame->height = s.codec->height;
    // Reads the format and size set just above to decide how much to allocate.
    r = lib().av_frame_get_buffer(s.frame, 0);
    if (r < 0) av_fail("a frame's memory", r);
    if (yuv) {
        // Source and target have the same size, so only the colours are converted. The accurate
        // and bit-exact flags keep the result from depending on the processor's fast paths.
        s.scale = lib().sws_getContext(s.coded_w, s.coded_h, AV_PIX_FMT_RGB24, s.coded_w, s.coded_h, AV_PIX_FMT_YUV420P,
                                 SWS_BICUBIC | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
        if (!s.scale) av_fail("no colour conversion to YUV 4:2:0");
    }
    AVDictionary* metadata = nullptr;
    if (settings.segment)
        lib().av_dict_set(&metadata, "comment", segment_tag(*settings.segment, s.fps, s.quality).c_str(), 0);
    // Last, because the header describes the stream and its parameters, which must be complete by
    // now.
    s.file->start(metadata);
}

// Defined here because State is an incomplete type in the header, and unique_ptr needs the whole
// type to delete it.
VideoWriter::~VideoWriter() = default;

std::string VideoWriter::encoder() const { return state_->encoder->name; }

// `rgb` holds the constructor's width and height in 8-bit RGB, with `stride` bytes from one row to
// the next.
void VideoWriter::add(const uint8_t* rgb, std::size_t stride) {
    const AsyncSignalsBlocked quiet;
    State& s = *state_;
    // MP4 and WebM start each keyframe group with an encoder of its own: a
    // group's bytes are then the same wherever the movie was cut.
    if (s.format != VideoFormat::gif && s.pictures > s.group_start && s.pictures % keyframe_interval(s.fps) == 0) {
        // The order matters: closing writes the old encoder's last packets, which still need the
        // old group_start, so that changes only afterwards.
        s.close_encoder();
        s.open_encoder();
        s.group_start = s.pictures;
    }
    const std::size_t row = static_cast<std::size_t>(s.coded_w) * 3;
    const uint8_t* picture = rgb;
    std::size_t pitch = stride;
    // A picture with even sides is converted straight from the caller's memory. A GIF is always
    // copied, because the palette wants rows without gaps.
    if (s.coded_w != s.width || s.coded_h != s.height || s.format == VideoFormat::gif) {
        s.padded.resize(row * static_cast<std::size_t>(s.coded_h));
        for (int y = 0; y < s.coded_h; ++y) {
            // The added row repeats the last one: at height 5, row 5 is copied from row 4.
            const uint8_t* from = rgb + static_cast<std::size_t>(std::min(y, s.height - 1)) * stride;
            uint8_t* to = s.padded.data() + static_cast<std::size_t>(y) * row;
            std::memcpy(to, from, static_cast<std::size_t>(s.width) * 3);
            // The added column repeats the last pixel of the row, so no foreign colour bleeds into
            // the edge.
            if (s.coded_w != s.width) std::memcpy(to + s.width * 3, from + (s.width - 1) * 3, 3);
        }
        picture = s.padded.data();
        pitch = row;
    }
    // The encoder may still hold a reference to the previous picture's buffer; the frame then gets
    // a new one instead of overwriting it.
    int r = lib().av_frame_make_writable(s.frame);
    if (r < 0) av_fail("a frame's memory", r);
    if (s.scale) {
        const uint8_t* planes[1] = {picture};
        const int pitches[1] = {static_cast<int>(pitch)};
        lib().sws_scale(s.scale, planes, pitches, 0, s.coded_h, s.frame->data, s.frame->linesize);
    } else {
        // Made from the first picture only; later pictures are mapped to the same colours.
        if (!s.palette) s.palette.emplace(s.padded);
        for (int y = 0; y < s.coded_h; ++y) {
            const uint8_t* from = picture + static_cast<std::size_t>(y) * pitch;
            // Rows of the frame may be longer than the picture is wide, for alignment, so they are
            // stepped by linesize.
            uint8_t* to = s.frame->data[0] + static_cast<std::ptrdiff_t>(y) * s.frame->linesize[0];
            for (int x = 0; x < s.coded_w; ++x) to[x] = s.palette->index(from + 3 * x);
        }
        // A PAL8 frame carries its indexes in data[0] and its palette in data[1].
        s.palette->fill(reinterpret_cast<uint32_t*>(s.frame->data[1]));
    }
    // Counted from the group's first picture, as each encoder starts at 0; drain() adds
    // group_start back.
    s.frame->pts = s.pictures++ - s.group_start;
    r = lib().avcodec_send_frame(s.codec, s.frame);
    if (r < 0) av_fail("encoding the movie", r);
    // Emptying the encoder after each picture keeps its output from piling up until it refuses the
    // next frame.
    s.drain(false);
}

// To be called once, after the last add(): it leaves no encoder open. The encoder is flushed
// first, as its remaining packets must be in the file before the muxer ends it.
void VideoWriter::finish() {
    const AsyncSignalsBlocked quiet;
    State& s = *state_;
    s.close_encoder();
    s.file->finish();
}

}  // namespace vexil::image
