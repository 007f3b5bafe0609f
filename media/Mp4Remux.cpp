/*
 * Copies a file's pictures and sound, unchanged, into a regular MP4 written through an OutputFile
 * behind a custom I/O context. The source is opened and analysed, then one output stream is made
 * per picture or sound stream. The header is written with faststart, and packets are copied with
 * each stream's last packet held back so its duration can be set from the stream's end. The
 * trailer is written and the file is synced and closed. Errors come back as negative framework
 * codes, and a failed write of the target takes precedence with its errno.
 */
#include "media/Mp4Remux.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/Log.h"
#include "media/FFmpegPtr.h"
#include "platform/OutputFile.h"

namespace {

// 64 KiB buffer for the custom I/O context.
constexpr int kIoBufferBytes = 1 << 16;

// The muxer's writes into the target; the first failure is kept with its errno.
struct Target {
    OutputFile* file;
    int error = 0;  // negative errno of the first failed write
};

int WriteToTarget(void* opaque, uint8_t* data, int size) {
    auto* target = static_cast<Target*>(opaque);
    // After the first failure, every later write returns the same error without touching the file.
    if (target->error < 0) return AVERROR(-target->error);
    const int result = target->file->write(data, static_cast<size_t>(size));
    if (result < 0) {
        target->error = result;
        return AVERROR(-result);
    }
    return size;
}

int64_t SeekInTarget(void* opaque, int64_t offset, int whence) {
    auto* target = static_cast<Target*>(opaque);
    // AVSEEK_SIZE asks for the file size without moving.
    if (whence & AVSEEK_SIZE) return target->file->size();
    // The force flag is dropped, and the remaining whence value goes to the file's seek.
    const int64_t position = target->file->seek(offset, whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(-position) : position;
}

// The output streams for the source's pictures and sound; -1 for a stream not copied.
bool AddStreams(AVFormatContext* source, AVFormatContext* muxer, std::vector<int>* mapping) {
    for (unsigned i = 0; i < source->nb_streams; ++i) {
        const AVStream* in = source->streams[i];
        const AVMediaType type = in->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) {
            mapping->push_back(-1);
            continue;
        }
        AVStream* out = avformat_new_stream(muxer, nullptr);
        if (!out || avcodec_parameters_copy(out->codecpar, in->codecpar) < 0) return false;
        // A tag of 0 lets the mp4 muxer pick its own tag for the codec instead of one from the
        // source container.
        out->codecpar->codec_tag = 0;
        // This is only a hint: the header may change the time base, which is why write rescales to
        // out->time_base afterwards.
        out->time_base = in->time_base;
        out->disposition = in->disposition;
        // Copying the stream's side data keeps, for example, a display matrix.
        for (int s = 0; s < in->nb_side_data; ++s) {
            const AVPacketSideData& side = in->side_data[s];
            uint8_t* copy = av_stream_new_side_data(out, side.type, side.size);
            if (!copy) return false;
            memcpy(copy, side.data, side.size);
        }
        // mapping[source index] is the output index, or -1.
        mapping->push_back(out->index);
    }
    return true;
}

}  // namespace

int RemuxToRegularMp4(const std::string& sourcePath, OutputFile& file, const std::string& targetPath) {
    AVFormatContext* opened = nullptr;
    int result = avformat_open_input(&opened, sourcePath.c_str(), nullptr, nullptr);
    // On failure avformat_open_input leaves opened null, so the wrapper holds either nothing or
    // the context.
    InputContextPtr source(opened);
    if (result < 0) return result;
    if ((result = avformat_find_stream_info(source.get(), nullptr)) < 0) return result;

    AVFormatContext* allocated = nullptr;
    result = avformat_alloc_output_context2(&allocated, nullptr, "mp4", targetPath.c_str());
    // An allocation that reports success but yields no context is treated as out of memory.
    if (result < 0 || !allocated) return result < 0 ? result : AVERROR(ENOMEM);
    Target target{&file};
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    IoContextPtr io(buffer ? avio_alloc_context(buffer, kIoBufferBytes, 1, &target, nullptr, &WriteToTarget,
                                                &SeekInTarget)
                           : nullptr);
    // Until avio_alloc_context succeeds, the buffer is still ours to free.
    if (!io) av_free(buffer);
    // Wrapped before the early return, so the muxer is freed on that path too.
    OutputContextPtr muxer(allocated);
    if (!io) return AVERROR(ENOMEM);
    muxer->pb = io.get();
    // The custom I/O flag keeps the framework from closing pb itself.
    muxer->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Leave the context's pb to io's owner, whatever way this function ends.
    struct Detach {
        AVFormatContext* muxer;
        // Declared after io and muxer, so it is destroyed first: pb is cleared before the muxer is
        // freed, and io is freed last.
        ~Detach() { muxer->pb = nullptr; }
    } detach{muxer.get()};

    std::vector<int> mapping;
    // mapping has one entry per source stream, which the packet loop relies on.
    if (!AddStreams(source.get(), muxer.get(), &mapping)) return AVERROR(ENOMEM);
    AVDictionary* options = nullptr;
    // The index goes first: the muxer reads the target back by its name to move the media
    // data behind it.
    av_dict_set(&options, "movflags", "+faststart", 0);
    result = avformat_write_header(muxer.get(), &options);
    av_dict_free(&options);
    // A failed write of the target is reported as its errno rather than the muxer's code.
    if (result < 0) return target.error < 0 ? target.error : result;

    // Each stream's latest packet waits for the next one: the last must be told where the
    // stream ends (the demuxer gives a trimmed last sound frame its full length).
    std::vector<PacketPtr> held(source->nb_streams);
    auto write = [&](AVPacket* packet) {
        const int index = packet->stream_index;
        AVStream* out = muxer->streams[mapping[index]];
        av_packet_rescale_ts(packet, source->streams[index]->time_base, out->time_base);
        packet->stream_index = out->index;
        // A byte position in the source means nothing in the target.
        packet->pos = -1;
        const int written = av_interleaved_write_frame(muxer.get(), packet);
        // A failed write of the target takes precedence over the muxer's code.
        return written < 0 && target.error < 0 ? target.error : written;
    };
    PacketPtr packet(av_packet_alloc());
    if (!packet) return AVERROR(ENOMEM);
    for (;;) {
        result = av_read_frame(source.get(), packet.get());
        if (result == AVERROR_EOF) break;
        if (result < 0) return result;
        const unsigned index = static_cast<unsigned>(packet->stream_index);
        // Packets from streams that are not copied, or from streams beyond mapping, are dropped.
        if (index >= mapping.size() || mapping[index] < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        // The held packet is written, which leaves it blank, and then the newest packet is moved
        // into its place.
        if (held[index] && (result = write(held[index].get())) < 0) return result;
        if (!held[index]) held[index].reset(av_packet_alloc());
        if (!held[index]) return AVERROR(ENOMEM);
        av_packet_move_ref(held[index].get(), packet.get());
    }
    // A regular file leaves out a stream without packets: the copy would lose a stream.
    for (unsigned index = 0; index < held.size(); ++index)
        if (mapping[index] >= 0 && !held[index]) return AVERROR_STREAM_NOT_FOUND;
    // Each stream's held packet is written last, after its duration has been stretched to the
    // stream's end.
    for (unsigned index = 0; index < held.size(); ++index) {
        if (!held[index]) continue;
        AVPacket* last = held[index].get();
        const AVStream* in = source->streams[index];
        // With start 0, duration 48000 and a last pts of 47000 in that stream's time base, the
        // last packet lasts 1000; write rescales that duration too.
        if (in->start_time != AV_NOPTS_VALUE && in->duration > 0 && last->pts != AV_NOPTS_VALUE) {
            const int64_t end = in->start_time + in->duration;
            if (end > last->pts) last->duration = end - last->pts;
        }
        if ((result = write(last)) < 0) return result;
    }
    result = av_write_trailer(muxer.get());
    if (result >= 0) {
        // Buffered bytes reach the file only on flush; io->error catches a failure that the
        // trailer did not report.
        avio_flush(io.get());
        if (io->error < 0) result = io->error;
    }
    // The first failed write of the target wins over every later code.
    if (target.error < 0) return target.error;
    if (result < 0) return result;
    // The file is closed even when sync fails, and the sync error is preferred over the close
    // result.
    result = file.sync();
    const int closed = file.close();
    return result < 0 ? result : closed;
}
