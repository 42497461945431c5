/*
 * Binds FFmpeg's shared libraries at run time and writes one muxed media file through them. The
 * first call that needs a library function opens the libraries and fills a shared table of
 * function pointers, which everything here then calls through. A muxed file is made in a fixed
 * order: construct it, add the streams, start it, write packets, finish it. The muxer's bytes
 * reach the output file's stream through two callbacks, one writing and one seeking. Failures
 * surface as exceptions, and a file that was not finished is discarded by the destructor.
 */
#include "image/ffmpeg.h"

#include <dlfcn.h>

#include <cerrno>
#include <type_traits>

#include "image/video.h"

namespace vexil::image {

// The table is a function-local static, so it is filled once even when threads race for it. If
// loading throws, the static stays uninitialised and the next call tries again. The handles are
// never closed, because the pointers in the table must stay valid.
const Libraries& lib() {
    static const Libraries loaded = [] {
        Libraries l{};
        auto open = [](const std::string& name) {
            void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) throw VideoError("cannot load " + name + " (FFmpeg's libraries): " + dlerror());
            return handle;
        };
        // The major version comes from the headers compiled against, since struct layouts such as
        // AVFormatContext's are only compatible within one major version.
        void* avutil = open("libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR));
        void* swscale = open("libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR));
        void* avcodec = open("libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR));
        void* avformat = open("libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR));
        auto load = [](auto& into, void* handle, const char* name) {
            void* f = dlsym(handle, name);
            if (!f) throw VideoError(std::string("FFmpeg's libraries lack ") + name);
            // The pointer type is taken from the table field itself, so each field must be
            // declared with the signature of the function it is loaded with.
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
        load(l.avformat_open_input, avformat, "avformat_open_input");
        load(l.avformat_close_input, avformat, "avformat_close_input");
        load(l.av_read_frame, avformat, "av_read_frame");
        load(l.av_packet_unref, avcodec, "av_packet_unref");
        load(l.av_dict_set, avutil, "av_dict_set");
        load(l.av_dict_get, avutil, "av_dict_get");
        load(l.avcodec_parameters_copy, avcodec, "avcodec_parameters_copy");
        load(l.avcodec_get_name, avcodec, "avcodec_get_name");
        return l;
    }();
    return loaded;
}

std::string av_message(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    lib().av_strerror(code, text, sizeof text);
    return text;
}

// Never returns normally. A code of 0 means FFmpeg gave no reason, and the message is then the
// text alone.
void av_fail(const std::string& what, int code) {
    throw VideoError(code ? what + ": " + av_message(code) : what);
}

namespace {

// Where the muxer's bytes go: the output file's stream.
int write_bytes(void* opaque, uint8_t* data, int size) {
    std::FILE* f = static_cast<std::FILE*>(opaque);
    // A short write counts as failure. EIO stands in when errno is 0, because AVERROR(0) would be
    // 0 and not read as an error.
    return std::fwrite(data, 1, static_cast<std::size_t>(size), f) == static_cast<std::size_t>(size)
               ? size
               : AVERROR(errno ? errno : EIO);
}

int64_t seek_bytes(void* opaque, int64_t offset, int whence) {
    std::FILE* f = static_cast<std::FILE*>(opaque);
    // AVSEEK_SIZE asks for the file's length, not a move, so the position is restored after
    // measuring at the end.
    if (whence == AVSEEK_SIZE) {
        const off_t here = ftello(f);
        if (here < 0 || fseeko(f, 0, SEEK_END) != 0) return -1;
        const off_t size = ftello(f);
        return fseeko(f, here, SEEK_SET) == 0 ? size : -1;
    }
    // AVSEEK_FORCE is a flag on top of the origin, which fseeko would reject.
    whence &= ~AVSEEK_FORCE;
    if (fseeko(f, static_cast<off_t>(offset), whence) != 0) return AVERROR(errno ? errno : EIO);
    return ftello(f);
}

}  // namespace

MuxedFile::MuxedFile(const std::string& path, const char* muxer) : path_(path) {
    const int r = lib().avformat_alloc_output_context2(&muxer_, nullptr, muxer, nullptr);
    if (r < 0 || !muxer_) av_fail(std::string("no ") + muxer + " muxer", r);
    muxer_->flags |= AVFMT_FLAG_BITEXACT;
}

MuxedFile::~MuxedFile() {
    // Each freed only when made: with the libraries not loaded, nothing was.
    if (muxer_) lib().avformat_free_context(muxer_);
    // The buffer is freed through the context because libavformat may have replaced the one given
    // to it, and freeing the context does not free it. The stream is discarded last, as the
    // context still refers to it.
    if (io_) {
        lib().av_freep(&io_->buffer);
        lib().avio_context_free(&io_);
    }
    if (!finished_) file_.discard();
}

// Streams must be added before this call, since the header describes them.
void MuxedFile::start(AVDictionary* metadata) {
    muxer_->metadata = metadata;  // the muxer's from here on, freed with it
    if (!file_.create(path_)) av_fail("cannot write " + path_ + ": " + file_.reason());
    constexpr int kBuffer = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(lib().av_malloc(kBuffer));
    if (!buffer) throw std::bad_alloc();
    io_ = lib().avio_alloc_context(buffer, kBuffer, 1, file_.stream(), nullptr, write_bytes, seek_bytes);
    // Until the context exists the buffer belongs to this function; afterwards the destructor
    // frees it.
    if (!io_) {
        lib().av_free(buffer);
        throw std::bad_alloc();
    }
    // A seek by zero probes the stream: it fails on a pipe, and the muxer is then told that it
    // cannot go back to patch earlier bytes.
    io_->seekable = fseeko(file_.stream(), 0, SEEK_CUR) == 0 ? AVIO_SEEKABLE_NORMAL : 0;
    muxer_->pb = io_;
    const int r = lib().avformat_write_header(muxer_, nullptr);
    if (r < 0) av_fail("cannot write " + path_, r);
}

void MuxedFile::write(AVPacket* packet, AVRational time_base, const AVStream* stream) {
    // Writing the header may change a stream's time base, so it is read here for each packet. For
    // example, timestamp 3 in 1/25 units becomes 1536 in 1/12800 units.
    lib().av_packet_rescale_ts(packet, time_base, stream->time_base);
    packet->stream_index = stream->index;
    // The muxer takes over the packet's data and leaves the packet blank, even on error, so
    // callers must read what they need from it beforehand.
    const int r = lib().av_interleaved_write_frame(muxer_, packet);
    if (r < 0) av_fail("cannot write " + path_, r);
}

void MuxedFile::finish() {
    int r = lib().av_write_trailer(muxer_);
    if (r < 0) av_fail("cannot write " + path_, r);
    lib().avio_flush(io_);
    // The flush returns nothing, so a failed write shows only in the context's error field. It is
    // checked before the commit, so a damaged file is not committed.
    if (io_->error < 0) av_fail("cannot write " + path_, io_->error);
    if (!file_.commit()) av_fail("cannot write " + path_ + ": " + file_.reason());
    finished_ = true;
}

}  // namespace vexil::image
