#pragma once
// Owners for the media framework's objects, so that every early return releases what was
// allocated. Each deleter accepts null.
#include <cstdint>  // before the framework's headers, which need UINT64_C in C++
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
}

#include <memory>

struct AVFrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct AVPacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct AVCodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
// A demuxer context opened with avformat_open_input.
struct AVInputContextDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
// A muxer context from avformat_alloc_output_context2; closes its file if one was opened
// with avio_open (a context writing through custom I/O leaves its pb to the owner).
struct AVOutputContextDeleter {
    void operator()(AVFormatContext* context) const {
        if (!context) return;
        if (context->oformat && !(context->oformat->flags & AVFMT_NOFILE) &&
            !(context->flags & AVFMT_FLAG_CUSTOM_IO))
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
// An I/O context from avio_alloc_context, with its buffer.
struct AVIOContextDeleter {
    void operator()(AVIOContext* context) const {
        if (!context) return;
        av_freep(&context->buffer);
        avio_context_free(&context);
    }
};
struct AVFilterGraphDeleter {
    void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
struct AVFilterInOutDeleter {
    void operator()(AVFilterInOut* list) const { avfilter_inout_free(&list); }
};
struct AVAudioFifoDeleter {
    void operator()(AVAudioFifo* fifo) const {
        if (fifo) av_audio_fifo_free(fifo);
    }
};
struct AVDictionaryDeleter {
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};

using FramePtr = std::unique_ptr<AVFrame, AVFrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, AVPacketDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, AVCodecContextDeleter>;
using InputContextPtr = std::unique_ptr<AVFormatContext, AVInputContextDeleter>;
using OutputContextPtr = std::unique_ptr<AVFormatContext, AVOutputContextDeleter>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, AVFilterGraphDeleter>;
using FilterInOutPtr = std::unique_ptr<AVFilterInOut, AVFilterInOutDeleter>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AVAudioFifoDeleter>;
using DictionaryPtr = std::unique_ptr<AVDictionary, AVDictionaryDeleter>;
using IoContextPtr = std::unique_ptr<AVIOContext, AVIOContextDeleter>;
