// FFmpeg's libraries for the movie writer and the joining of segments,
// loaded when the first movie is made rather than at the program's start:
// linked in, they and the hundred libraries they need would cost every run
// some 25 MB and their start-up.  Private to this folder.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <string>

#include "base/output_file.h"

namespace vexil::image {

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
    decltype(&::avformat_open_input) avformat_open_input;
    decltype(&::avformat_close_input) avformat_close_input;
    decltype(&::av_read_frame) av_read_frame;
    decltype(&::av_packet_unref) av_packet_unref;
    decltype(&::av_dict_set) av_dict_set;
    decltype(&::av_dict_get) av_dict_get;
    decltype(&::avcodec_parameters_copy) avcodec_parameters_copy;
    decltype(&::avcodec_get_name) avcodec_get_name;
};

// The libraries, loaded at the first call; throws VideoError when they
// cannot be.
const Libraries& lib();

// FFmpeg's words for an error code.
std::string av_message(int code);

// Throws VideoError: `what`, and FFmpeg's words for `code` when one is given.
[[noreturn]] void av_fail(const std::string& what, int code = 0);

// A movie file written by one of libavformat's muxers, bit-exact, through
// an OutputFile: under a temporary name until finish() puts it in place,
// and gone when dropped before.
class MuxedFile {
  public:
    MuxedFile(const std::string& path, const char* muxer);
    ~MuxedFile();
    MuxedFile(const MuxedFile&) = delete;
    MuxedFile& operator=(const MuxedFile&) = delete;

    AVFormatContext* context() const { return muxer_; }
    // After the streams are added: makes the file and writes the header.
    void start(AVDictionary* metadata = nullptr);
    // The packet, its times in `time_base`, into stream `stream`.
    void write(AVPacket* packet, AVRational time_base, const AVStream* stream);
    void finish();

  private:
    std::string path_;
    OutputFile file_;
    AVFormatContext* muxer_ = nullptr;
    AVIOContext* io_ = nullptr;
    bool finished_ = false;
};

}  // namespace vexil::image
