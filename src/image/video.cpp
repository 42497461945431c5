#include "image/video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "base/output_file.h"

namespace vexil::image {

namespace {

// FFmpeg's libraries, loaded when the first movie is made rather than at
// the program's start: linked in, they and the hundred libraries they need
// would cost every run some 25 MB and their start-up.
struct Libraries {
    decltype(&::avformat_alloc_output_context2) avformat_alloc_output_context2;
    decltype(&::avformat_new_stream) avformat_new_stream;
    decltype(&::avformat_write_header) avformat_write_header;
    decltype(&::av_interleaved_write_frame) av_interleaved_write_frame;
    decltype(&::av_write_trailer) av_write_trailer;
    decltype(&::avformat_free_context) avformat_free_context;
    decltype(&::avio_alloc_context) avio_alloc_context;
    decltype(&::avio_context_free) avio_context_free;
    decltype(&::avio_flush) avio_flush;
    decltype(&::avcodec_find_encoder_by_name) avcodec_find_encoder_by_name;
    decltype(&::avcodec_find_encoder) avcodec_find_encoder;
    decltype(&::avcodec_alloc_context3) avcodec_alloc_context3;
    decltype(&::avcodec_open2) avcodec_open2;
    decltype(&::avcodec_parameters_from_context) avcodec_parameters_from_context;
    decltype(&::avcodec_send_frame) avcodec_send_frame;
    decltype(&::avcodec_receive_packet) avcodec_receive_packet;
    decltype(&::avcodec_free_context) avcodec_free_context;
    decltype(&::av_packet_alloc) av_packet_alloc;
    decltype(&::av_packet_free) av_packet_free;
    decltype(&::av_packet_rescale_ts) av_packet_rescale_ts;
    decltype(&::av_frame_alloc) av_frame_alloc;
    decltype(&::av_frame_free) av_frame_free;
    decltype(&::av_frame_get_buffer) av_frame_get_buffer;
    decltype(&::av_frame_make_writable) av_frame_make_writable;
    decltype(&::av_opt_set) av_opt_set;
    decltype(&::av_malloc) av_malloc;
    decltype(&::av_free) av_free;
    decltype(&::av_freep) av_freep;
    decltype(&::av_strerror) av_strerror;
    decltype(&::av_log_set_level) av_log_set_level;
    decltype(&::sws_getContext) sws_getContext;
    decltype(&::sws_scale) sws_scale;
    decltype(&::sws_freeContext) sws_freeContext;
};

const Libraries& lib() {
    static const Libraries loaded = [] {
        Libraries l{};
        auto open = [](const std::string& name) {
            void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) throw VideoError("cannot load " + name + " (FFmpeg's libraries): " + dlerror());
            return handle;
        };
        void* avutil = open("libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR));
        void* swscale = open("libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR));
        void* avcodec = open("libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR));
        void* avformat = open("libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR));
        auto load = [](auto& into, void* handle, const char* name) {
            void* f = dlsym(handle, name);
            if (!f) throw VideoError(std::string("FFmpeg's libraries lack ") + name);
            into = reinterpret_cast<std::remove_reference_t<decltype(into)>>(f);
        };
        load(l.avformat_alloc_output_context2, avformat, "avformat_alloc_output_context2");
        load(l.avformat_new_stream, avformat, "avformat_new_stream");
        load(l.avformat_write_header, avformat, "avformat_write_header");
        load(l.av_interleaved_write_frame, avformat, "av_interleaved_write_frame");
        load(l.av_write_trailer, avformat, "av_write_trailer");
        load(l.avformat_free_context, avformat, "avformat_free_context");
        load(l.avio_alloc_context, avformat, "avio_alloc_context");
        load(l.avio_context_free, avformat, "avio_context_free");
        load(l.avio_flush, avformat, "avio_flush");
        load(l.avcodec_find_encoder_by_name, avcodec, "avcodec_find_encoder_by_name");
        load(l.avcodec_find_encoder, avcodec, "avcodec_find_encoder");
        load(l.avcodec_alloc_context3, avcodec, "avcodec_alloc_context3");
        load(l.avcodec_open2, avcodec, "avcodec_open2");
        load(l.avcodec_parameters_from_context, avcodec, "avcodec_parameters_from_context");
        load(l.avcodec_send_frame, avcodec, "avcodec_send_frame");
        load(l.avcodec_receive_packet, avcodec, "avcodec_receive_packet");
        load(l.avcodec_free_context, avcodec, "avcodec_free_context");
        load(l.av_packet_alloc, avcodec, "av_packet_alloc");
        load(l.av_packet_free, avcodec, "av_packet_free");
        load(l.av_packet_rescale_ts, avcodec, "av_packet_rescale_ts");
        load(l.av_frame_alloc, avutil, "av_frame_alloc");
        load(l.av_frame_free, avutil, "av_frame_free");
        load(l.av_frame_get_buffer, avutil, "av_frame_get_buffer");
        load(l.av_frame_make_writable, avutil, "av_frame_make_writable");
        load(l.av_opt_set, avutil, "av_opt_set");
        load(l.av_malloc, avutil, "av_malloc");
        load(l.av_free, avutil, "av_free");
        load(l.av_freep, avutil, "av_freep");
        load(l.av_strerror, avutil, "av_strerror");
        load(l.av_log_set_level, avutil, "av_log_set_level");
        load(l.sws_getContext, swscale, "sws_getContext");
        load(l.sws_scale, swscale, "sws_scale");
        load(l.sws_freeContext, swscale, "sws_freeContext");
        return l;
    }();
    return loaded;
}

// Encoder threads, fixed so that the bytes are the same on every machine.
constexpr int kEncoderThreads = 4;
// A keyframe every this many seconds of the movie.
constexpr int kKeyframeSeconds = 2;

std::string av_message(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    lib().av_strerror(code, text, sizeof text);
    return text;
}

[[noreturn]] void fail(const std::string& what, int code = 0) {
    throw VideoError(code ? what + ": " + av_message(code) : what);
}

// Where the muxer's bytes go: the output file's stream.
int write_bytes(void* opaque, uint8_t* data, int size) {
    std::FILE* f = static_cast<std::FILE*>(opaque);
    return std::fwrite(data, 1, static_cast<std::size_t>(size), f) == static_cast<std::size_t>(size)
               ? size
               : AVERROR(errno ? errno : EIO);
}

int64_t seek_bytes(void* opaque, int64_t offset, int whence) {
    std::FILE* f = static_cast<std::FILE*>(opaque);
    if (whence == AVSEEK_SIZE) {
        const off_t here = ftello(f);
        if (here < 0 || fseeko(f, 0, SEEK_END) != 0) return -1;
        const off_t size = ftello(f);
        return fseeko(f, here, SEEK_SET) == 0 ? size : -1;
    }
    whence &= ~AVSEEK_FORCE;
    if (fseeko(f, static_cast<off_t>(offset), whence) != 0) return AVERROR(errno ? errno : EIO);
    return ftello(f);
}

// The 256 colours of a GIF, chosen once from its first picture by cutting
// the box of its colours at the median of its longest side, then kept: a
// colour is the nearest of them, looked up by its top five bits a channel.
class Palette {
  public:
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
        while (boxes.size() < 256) {
            // The box with the widest channel, cut at that channel's median.
            int best = -1, best_k = 0, widest = 0;
            for (std::size_t b = 0; b < boxes.size(); ++b) {
                if (boxes[b].to - boxes[b].from < 2) continue;
                for (int k = 0; k < 3; ++k) {
                    int lo = 255, hi = 0;
                    for (std::size_t i = boxes[b].from; i < boxes[b].to; ++i) {
                        lo = std::min(lo, channel(colours[i], k));
                        hi = std::max(hi, channel(colours[i], k));
                    }
                    if (hi - lo > widest) widest = hi - lo, best = static_cast<int>(b), best_k = k;
                }
            }
            if (best < 0) break;
            Box& box = boxes[best];
            auto first = colours.begin() + static_cast<long>(box.from), last = colours.begin() + static_cast<long>(box.to);
            std::sort(first, last, [&](uint32_t a, uint32_t b) { return channel(a, best_k) < channel(b, best_k); });
            const std::size_t middle = box.from + (box.to - box.from) / 2;
            const Box upper{middle, box.to};
            box.to = middle;
            boxes.push_back(upper);
        }
        for (const Box& box : boxes) {
            uint64_t sum[3] = {0, 0, 0};
            for (std::size_t i = box.from; i < box.to; ++i)
                for (int k = 0; k < 3; ++k) sum[k] += static_cast<uint64_t>(channel(colours[i], k));
            const uint64_t n = std::max<uint64_t>(1, box.to - box.from);
            entries_.push_back({static_cast<uint8_t>(sum[0] / n), static_cast<uint8_t>(sum[1] / n),
                                static_cast<uint8_t>(sum[2] / n)});
        }
        for (uint32_t key = 0; key < lookup_.size(); ++key) {
            const int r = int(key >> 10 & 31) << 3 | 4, g = int(key >> 5 & 31) << 3 | 4, b = int(key & 31) << 3 | 4;
            long nearest = -1;
            for (std::size_t e = 0; e < entries_.size(); ++e) {
                const long dr = r - entries_[e][0], dg = g - entries_[e][1], db = b - entries_[e][2];
                const long d = dr * dr + dg * dg + db * db;
                if (nearest < 0 || d < nearest) nearest = d, lookup_[key] = static_cast<uint8_t>(e);
            }
        }
    }

    uint8_t index(const uint8_t* rgb) const {
        return lookup_[uint32_t(rgb[0] >> 3) << 10 | uint32_t(rgb[1] >> 3) << 5 | uint32_t(rgb[2] >> 3)];
    }
    // As AVFrame's palette wants it: 0xAARRGGBB, 256 entries.
    void fill(uint32_t* out) const {
        for (std::size_t e = 0; e < 256; ++e)
            out[e] = e < entries_.size()
                         ? 0xff000000u | uint32_t(entries_[e][0]) << 16 | uint32_t(entries_[e][1]) << 8 | entries_[e][2]
                         : 0xff000000u;
    }

  private:
    std::vector<std::array<uint8_t, 3>> entries_;
    std::array<uint8_t, 1 << 15> lookup_{};
};

}  // namespace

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

struct VideoWriter::State {
    std::string path;
    VideoFormat format;
    int width, height;      // of the pictures
    int coded_w, coded_h;   // of the movie
    OutputFile file;
    AVFormatContext* muxer = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scale = nullptr;
    std::vector<uint8_t> padded;  // a picture with its sides made even
    std::optional<Palette> palette;
    int64_t pts = 0;
    bool header = false, finished = false;

    ~State() {
        // Each freed only when made: with the libraries not loaded, nothing was.
        if (scale) lib().sws_freeContext(scale);
        if (packet) lib().av_packet_free(&packet);
        if (frame) lib().av_frame_free(&frame);
        if (codec) lib().avcodec_free_context(&codec);
        if (muxer) lib().avformat_free_context(muxer);
        if (io) {
            lib().av_freep(&io->buffer);
            lib().avio_context_free(&io);
        }
        if (!finished) file.discard();
    }

    void drain(bool last) {
        for (;;) {
            const int r = lib().avcodec_receive_packet(codec, packet);
            if (r == AVERROR(EAGAIN) || (last && r == AVERROR_EOF)) return;
            if (r < 0) fail("encoding the movie", r);
            // Each picture lasts one tick: the last one too, which a muxer
            // would otherwise cut off.
            if (packet->duration == 0) packet->duration = 1;
            lib().av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int w = lib().av_interleaved_write_frame(muxer, packet);
            if (w < 0) fail("cannot write " + path, w);
        }
    }
};

VideoWriter::VideoWriter(const std::string& path, VideoFormat format, int width, int height,
                         const VideoSettings& settings)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.path = path;
    s.format = format;
    s.width = width;
    s.height = height;
    lib().av_log_set_level(AV_LOG_ERROR);  // the libraries' own chatter stays off the run's standard error
    const bool yuv = format != VideoFormat::gif;
    s.coded_w = yuv ? (width + 1) & ~1 : width;
    s.coded_h = yuv ? (height + 1) & ~1 : height;
    if (settings.fps < 1 || settings.fps > 240) fail("the frame rate must be from 1 to 240");
    const int quality = std::clamp(settings.quality, 0, 100);

    const char* muxer_name = format == VideoFormat::mp4 ? "mp4" : format == VideoFormat::webm ? "webm" : "gif";
    const AVCodec* encoder = nullptr;
    if (format == VideoFormat::mp4) {
        encoder = lib().avcodec_find_encoder_by_name("libx264");
        if (!encoder) encoder = lib().avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    } else if (format == VideoFormat::webm) {
        encoder = lib().avcodec_find_encoder_by_name("libvpx-vp9");
        if (!encoder) encoder = lib().avcodec_find_encoder(AV_CODEC_ID_VP9);
    } else {
        encoder = lib().avcodec_find_encoder(AV_CODEC_ID_GIF);
    }
    if (!encoder) fail(std::string("this system's libavcodec has no encoder for ") + muxer_name);

    int r = lib().avformat_alloc_output_context2(&s.muxer, nullptr, muxer_name, nullptr);
    if (r < 0 || !s.muxer) fail(std::string("no ") + muxer_name + " muxer", r);
    s.muxer->flags |= AVFMT_FLAG_BITEXACT;
    s.codec = lib().avcodec_alloc_context3(encoder);
    s.stream = lib().avformat_new_stream(s.muxer, nullptr);
    s.frame = lib().av_frame_alloc();
    s.packet = lib().av_packet_alloc();
    if (!s.codec || !s.stream || !s.frame || !s.packet) throw std::bad_alloc();

    AVCodecContext* c = s.codec;
    c->width = s.coded_w;
    c->height = s.coded_h;
    c->time_base = AVRational{1, settings.fps};
    c->framerate = AVRational{settings.fps, 1};
    c->pix_fmt = yuv ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_PAL8;
    c->gop_size = kKeyframeSeconds * settings.fps;
    c->max_b_frames = 0;
    c->thread_count = kEncoderThreads;
    c->flags |= AV_CODEC_FLAG_BITEXACT | AV_CODEC_FLAG_CLOSED_GOP;
    if (s.muxer->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const std::string name = encoder->name;
    // Quality 100 is the finest constant quantiser, 0 the coarsest.
    if (name == "libx264") {
        const int crf = 51 - (quality * 51 + 50) / 100;
        lib().av_opt_set(c->priv_data, "crf", std::to_string(crf).c_str(), 0);
        lib().av_opt_set(c->priv_data, "preset", "veryfast", 0);
        lib().av_opt_set(c->priv_data, "x264-params", "open-gop=0:scenecut=0", 0);
    } else if (name == "libvpx-vp9") {
        const int crf = 63 - (quality * 63 + 50) / 100;
        c->bit_rate = 0;
        lib().av_opt_set(c->priv_data, "crf", std::to_string(crf).c_str(), 0);
        lib().av_opt_set(c->priv_data, "deadline", "realtime", 0);
        lib().av_opt_set(c->priv_data, "cpu-used", "8", 0);
        lib().av_opt_set(c->priv_data, "row-mt", "1", 0);
    } else if (yuv) {
        const int q = 31 - (quality * 30 + 50) / 100;  // 1..31
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * q;
    }
    r = lib().avcodec_open2(c, encoder, nullptr);
    if (r < 0) fail("cannot open the " + name + " encoder", r);
    r = lib().avcodec_parameters_from_context(s.stream->codecpar, c);
    if (r < 0) fail("the encoder's parameters", r);
    s.stream->time_base = c->time_base;

    s.frame->format = c->pix_fmt;
    s.frame->width = c->width;
    s.frame->height = c->height;
    r = lib().av_frame_get_buffer(s.frame, 0);
    if (r < 0) fail("a frame's memory", r);
    if (yuv) {
        s.scale = lib().sws_getContext(s.coded_w, s.coded_h, AV_PIX_FMT_RGB24, s.coded_w, s.coded_h, AV_PIX_FMT_YUV420P,
                                 SWS_BICUBIC | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
        if (!s.scale) fail("no colour conversion to YUV 4:2:0");
    }

    if (!s.file.create(path)) fail("cannot write " + path + ": " + s.file.reason());
    constexpr int kBuffer = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(lib().av_malloc(kBuffer));
    if (!buffer) throw std::bad_alloc();
    s.io = lib().avio_alloc_context(buffer, kBuffer, 1, s.file.stream(), nullptr, write_bytes, seek_bytes);
    if (!s.io) {
        lib().av_free(buffer);
        throw std::bad_alloc();
    }
    s.io->seekable = fseeko(s.file.stream(), 0, SEEK_CUR) == 0 ? AVIO_SEEKABLE_NORMAL : 0;
    s.muxer->pb = s.io;
    r = lib().avformat_write_header(s.muxer, nullptr);
    if (r < 0) fail("cannot write " + path, r);
    s.header = true;
}

VideoWriter::~VideoWriter() = default;

std::string VideoWriter::encoder() const { return state_->codec->codec->name; }

void VideoWriter::add(const uint8_t* rgb, std::size_t stride) {
    State& s = *state_;
    const std::size_t row = static_cast<std::size_t>(s.coded_w) * 3;
    const uint8_t* picture = rgb;
    std::size_t pitch = stride;
    if (s.coded_w != s.width || s.coded_h != s.height || s.format == VideoFormat::gif) {
        s.padded.resize(row * static_cast<std::size_t>(s.coded_h));
        for (int y = 0; y < s.coded_h; ++y) {
            const uint8_t* from = rgb + static_cast<std::size_t>(std::min(y, s.height - 1)) * stride;
            uint8_t* to = s.padded.data() + static_cast<std::size_t>(y) * row;
            std::memcpy(to, from, static_cast<std::size_t>(s.width) * 3);
            if (s.coded_w != s.width) std::memcpy(to + s.width * 3, from + (s.width - 1) * 3, 3);
        }
        picture = s.padded.data();
        pitch = row;
    }
    int r = lib().av_frame_make_writable(s.frame);
    if (r < 0) fail("a frame's memory", r);
    if (s.scale) {
        const uint8_t* planes[1] = {picture};
        const int pitches[1] = {static_cast<int>(pitch)};
        lib().sws_scale(s.scale, planes, pitches, 0, s.coded_h, s.frame->data, s.frame->linesize);
    } else {
        if (!s.palette) s.palette.emplace(s.padded);
        for (int y = 0; y < s.coded_h; ++y) {
            const uint8_t* from = picture + static_cast<std::size_t>(y) * pitch;
            uint8_t* to = s.frame->data[0] + static_cast<std::ptrdiff_t>(y) * s.frame->linesize[0];
            for (int x = 0; x < s.coded_w; ++x) to[x] = s.palette->index(from + 3 * x);
        }
        s.palette->fill(reinterpret_cast<uint32_t*>(s.frame->data[1]));
    }
    s.frame->pts = s.pts++;
    r = lib().avcodec_send_frame(s.codec, s.frame);
    if (r < 0) fail("encoding the movie", r);
    s.drain(false);
}

void VideoWriter::finish() {
    State& s = *state_;
    int r = lib().avcodec_send_frame(s.codec, nullptr);
    if (r < 0) fail("encoding the movie", r);
    s.drain(true);
    r = lib().av_write_trailer(s.muxer);
    if (r < 0) fail("cannot write " + s.path, r);
    lib().avio_flush(s.io);
    if (s.io->error < 0) fail("cannot write " + s.path, s.io->error);
    if (!s.file.commit()) fail("cannot write " + s.path + ": " + s.file.reason());
    s.finished = true;
}

}  // namespace vexil::image
