// The sound a teacher gets without fixing it elsewhere, in two parts.
//
// Noise: a sentence spoken by espeak-ng, mixed with pink noise and a 120 Hz hum at 10 dB
// signal-to-noise, is played into a microphone of the test desktop's PulseAudio and recorded
// by the screen recorder with noise suppression off and on. Printed: how far the level
// between words drops and how much the words' level changes (the recordings are lined up
// with the clean sentence by their loudness envelopes), the same for the suppressor fed the
// file directly, its lag, and its CPU cost per recorded minute.
//
// Loudness: projects of a quiet clip (-32 LUFS), a loud one (-8 LUFS, peaks past full
// scale) and one of each, generated at 1280x720 with loudness normalisation on and off.
// Printed: each output's integrated loudness and true peak by the ffmpeg command's ebur128
// filter, and the generation times.
//   cmake --build build --target bench_sound && scripts/test-env.sh build/bench/sound/bench_sound [noise|loudness]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include "bench/support/BenchSupport.h"
#include "bench/support/TaskWaiter.h"
#include "editor/EditTask.h"
#include "editor/Loudness.h"
#include "media/FFmpegPtr.h"
#include "record/DSRecorder.h"
#include "record/NoiseSuppressor.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = 48000;
constexpr int kBlock = kRate / 100;  // 10 ms
const char kSentence[] =
    "Today we look at how plants turn sunlight into sugar. Watch the leaf closely, and notice the small "
    "openings on its surface. They let the air in and the water out.";

std::string g_dir;

std::string Path(const std::string& name) { return g_dir + "/" + name; }

bool Ffmpeg(const std::string& arguments) { return RunCommand("ffmpeg -nostdin -v error -y " + arguments); }

std::vector<float> ReadFloats(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<float> samples;
    float sample;
    while (file.read(reinterpret_cast<char*>(&sample), sizeof sample)) samples.push_back(sample);
    return samples;
}

void WriteFloats(const std::string& path, const std::vector<float>& samples) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
}

// The sound of a file as 48 kHz mono floats.
std::vector<float> DecodeMono(const std::string& input) {
    const std::string raw = input + ".f32";
    if (!Ffmpeg("-i '" + input + "' -ac 1 -ar 48000 -f f32le '" + raw + "'")) return {};
    return ReadFloats(raw);
}

double BlockPower(const std::vector<float>& samples, size_t block) {
    double sum = 0;
    for (size_t i = block * kBlock; i < (block + 1) * kBlock && i < samples.size(); ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return sum / kBlock;
}

double Db(double power) { return 10 * std::log10(power + 1e-20); }

// Per 10 ms block of the clean sentence: 1 for speech, -1 for a pause (50 dB below the
// loudest block), 0 for what lies between.
std::vector<int> SpeechBlocks(const std::vector<float>& speech) {
    const size_t blocks = speech.size() / kBlock;
    double loudest = 0;
    for (size_t b = 0; b < blocks; ++b) loudest = std::max(loudest, BlockPower(speech, b));
    std::vector<int> kinds(blocks);
    for (size_t b = 0; b < blocks; ++b) {
        const double power = BlockPower(speech, b);
        kinds[b] = power > loudest * 1e-2 ? 1 : power < loudest * 1e-5 ? -1 : 0;
    }
    return kinds;
}

// Mean power, in dB, of the blocks of `samples` (starting lagBlocks blocks later than the
// sentence) where the sentence is of that kind.
double LevelOf(const std::vector<float>& samples, const std::vector<int>& kinds, int kind, long lagSamples) {
    double sum = 0;
    int count = 0;
    for (size_t b = 0; b < kinds.size(); ++b) {
        if (kinds[b] != kind) continue;
        const long start = static_cast<long>(b) * kBlock + lagSamples;
        if (start < 0 || start + kBlock > static_cast<long>(samples.size())) continue;
        double power = 0;
        for (long i = start; i < start + kBlock; ++i) power += static_cast<double>(samples[i]) * samples[i];
        sum += power / kBlock;
        ++count;
    }
    return Db(count ? sum / count : 0);
}

// Where the sentence starts in a recording, in samples: the lag at which the loudness
// envelopes (10 ms blocks, in dB) match best, then refined to the sample on the waveform.
long FindSentence(const std::vector<float>& recording, const std::vector<float>& reference) {
    auto envelope = [](const std::vector<float>& s) {
        std::vector<double> e(s.size() / kBlock);
        for (size_t b = 0; b < e.size(); ++b) e[b] = std::max(Db(BlockPower(s, b)), -80.0);
        return e;
    };
    const std::vector<double> rec = envelope(recording), ref = envelope(reference);
    // The recording may start or end inside the sentence's silent margins.
    long bestBlock = 0;
    double best = -1e300;
    const long slack = 100;  // blocks of margin either side
    for (long lag = -slack; lag + static_cast<long>(ref.size()) <= static_cast<long>(rec.size()) + slack; ++lag) {
        double score = 0;
        int compared = 0;
        for (long b = 0; b < static_cast<long>(ref.size()); ++b) {
            if (b + lag < 0 || b + lag >= static_cast<long>(rec.size())) continue;
            score -= std::fabs(rec[static_cast<size_t>(b + lag)] - ref[static_cast<size_t>(b)]);
            ++compared;
        }
        if (compared > static_cast<long>(ref.size()) * 3 / 4 && score / compared > best) {
            best = score / compared;
            bestBlock = lag;
        }
    }
    long bestSample = bestBlock * kBlock;
    double bestSum = -1e300;
    for (long lag = bestBlock * kBlock - kBlock; lag <= bestBlock * kBlock + kBlock; ++lag) {
        double sum = 0;
        for (long i = 0; i < static_cast<long>(reference.size()); i += 4)
            if (i + lag >= 0 && i + lag < static_cast<long>(recording.size()))
                sum += static_cast<double>(recording[static_cast<size_t>(i + lag)]) * reference[static_cast<size_t>(i)];
        if (sum > bestSum) {
            bestSum = sum;
            bestSample = lag;
        }
    }
    return bestSample;
}

struct NoiseFixture {
    std::vector<float> speech;  // the clean sentence, with a second of silence either side
    std::vector<float> noisy;   // the same with the room's noise
    std::vector<int> kinds;
};

bool MakeNoiseFixture(NoiseFixture* fixture) {
    if (!RunCommand("espeak-ng -w '" + Path("speech.wav") + "' \"" + kSentence + "\"") ||
        !Ffmpeg("-i '" + Path("speech.wav") + "' -af 'adelay=1000,apad=pad_dur=1' -ar 48000 -ac 1 -f f32le '" +
                Path("speech.f32") + "'"))
        return false;
    fixture->speech = ReadFloats(Path("speech.f32"));
    const double seconds = static_cast<double>(fixture->speech.size()) / kRate;
    if (!Ffmpeg("-f lavfi -i anoisesrc=color=pink:sample_rate=48000:seed=7:amplitude=0.5 -f lavfi -i "
                "sine=frequency=120:sample_rate=48000 -filter_complex '[0][1]amix=inputs=2:weights=1 0.5:normalize=0' "
                "-t " + std::to_string(seconds + 1) + " -ac 1 -f f32le '" + Path("noise.f32") + "'"))
        return false;
    const std::vector<float> noise = ReadFloats(Path("noise.f32"));
    fixture->kinds = SpeechBlocks(fixture->speech);
    double speechPower = 0, noisePower = 0;
    int speechBlocks = 0;
    for (size_t b = 0; b < fixture->kinds.size(); ++b)
        if (fixture->kinds[b] == 1) {
            speechPower += BlockPower(fixture->speech, b);
            ++speechBlocks;
        }
    speechPower /= std::max(speechBlocks, 1);
    for (size_t i = 0; i < fixture->speech.size(); ++i) noisePower += static_cast<double>(noise[i]) * noise[i];
    noisePower /= static_cast<double>(fixture->speech.size());
    const double gain = std::sqrt(speechPower / noisePower / 10);  // 10 dB below the words
    fixture->noisy.resize(fixture->speech.size());
    for (size_t i = 0; i < fixture->speech.size(); ++i)
        fixture->noisy[i] = fixture->speech[i] + static_cast<float>(gain * noise[i]);
    WriteFloats(Path("noisy.f32"), fixture->noisy);
    return Ffmpeg("-f f32le -ar 48000 -ac 1 -i '" + Path("noisy.f32") + "' '" + Path("noisy.wav") + "'");
}

// A microphone "Voice" of the desktop's PulseAudio fed through its own sink, for as long as
// the object lives.
class VoiceMicrophone {
public:
    VoiceMicrophone() {
        sink_ = CaptureCommand("pactl load-module module-null-sink sink_name=voicefeed "
                               "sink_properties=device.description=VoiceFeed");
        source_ = CaptureCommand("pactl load-module module-remap-source master=voicefeed.monitor "
                                 "source_name=voice source_properties=device.description=Voice");
    }
    ~VoiceMicrophone() {
        if (!source_.empty()) RunCommand("pactl unload-module " + source_);
        if (!sink_.empty()) RunCommand("pactl unload-module " + sink_);
    }
    bool ready() const { return !sink_.empty() && !source_.empty(); }

private:
    std::string sink_, source_;
};

// Records the noisy sentence played into the microphone; its sound as 48 kHz mono.
std::vector<float> RecordPlayed(bool suppress) {
    const std::string path = Path(suppress ? "suppressed.mp4" : "raw.mp4");
    auto* recorder = new DSRecorder(path, "Voice", "");
    recorder->suppressMicrophoneNoise = suppress;
    recorder->cropWidth = 320;
    recorder->cropHeight = 240;
    if (!recorder->start()) {
        fprintf(stderr, "recording did not start: %s\n", recorder->errorMessage.c_str());
        delete recorder;
        return {};
    }
    recorder->resume();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    RunCommand("ffmpeg -nostdin -v error -re -i '" + Path("noisy.wav") + "' -f pulse -device voicefeed sentence");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // what the server still holds
    recorder->stop();
    DSRecorder::waitUntilAllFinished(60000);
    return DecodeMono(path);
}

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// The file straight through the suppressor, in the 1024-sample frames PulseAudio delivers.
std::vector<float> SuppressDirectly(const std::vector<float>& input, NoiseSuppressor& suppressor, double* cpuSeconds) {
    std::vector<float> output;
    const double before = ThreadCpuSeconds();
    for (size_t from = 0; from + 1024 <= input.size(); from += 1024) {
        FramePtr frame(av_frame_alloc());
        frame->nb_samples = 1024;
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = kRate;
        av_channel_layout_default(&frame->ch_layout, 1);
        av_frame_get_buffer(frame.get(), 0);
        std::copy_n(input.begin() + static_cast<long>(from), 1024, reinterpret_cast<float*>(frame->data[0]));
        frame->pts = static_cast<int64_t>(from) * 1000 / kRate;
        suppressor.process(frame.get(), [&](AVFrame* clean) {
            const auto* data = reinterpret_cast<const float*>(clean->data[0]);
            output.insert(output.end(), data, data + clean->nb_samples);
        });
    }
    *cpuSeconds = ThreadCpuSeconds() - before;
    return output;
}

void PrintChange(const char* what, double floorOffDb, double floorOnDb, double speechOffDb, double speechOnDb) {
    printf("%-34s between words %+6.1f dB (%.1f -> %.1f dBFS)   words %+5.2f dB (%.1f -> %.1f dBFS)\n", what,
           floorOnDb - floorOffDb, floorOffDb, floorOnDb, speechOnDb - speechOffDb, speechOffDb, speechOnDb);
}

int MeasureNoise() {
    NoiseFixture fixture;
    if (!MakeNoiseFixture(&fixture)) {
        fprintf(stderr, "the fixture could not be made (espeak-ng and ffmpeg are needed)\n");
        return 1;
    }
    const std::vector<int>& kinds = fixture.kinds;
    printf("Noise: a %.1f s sentence with pink noise and 120 Hz hum at 10 dB SNR (goals: between words <= -15 dB, "
           "words within 2 dB, CPU < 3%% of a core)\n",
           static_cast<double>(fixture.speech.size()) / kRate);

    NoiseSuppressor suppressor({1, kRate, AV_SAMPLE_FMT_FLTP});
    double cpuSeconds = 0;
    const std::vector<float> direct = SuppressDirectly(fixture.noisy, suppressor, &cpuSeconds);
    const long lag = suppressor.delaySamples();
    PrintChange("the file through the suppressor:", LevelOf(fixture.noisy, kinds, -1, 0),
                LevelOf(direct, kinds, -1, lag), LevelOf(fixture.noisy, kinds, 1, 0), LevelOf(direct, kinds, 1, lag));
    const double audioSeconds = static_cast<double>(fixture.noisy.size()) / kRate;
    printf("suppressor lag, compensated in the stamps: %ld samples (%.2f ms)\n", lag, lag * 1000.0 / kRate);
    printf("CPU: %.2f s per recorded minute, %.2f %% of one core (48 kHz mono)\n", cpuSeconds / audioSeconds * 60,
           100 * cpuSeconds / audioSeconds);

    if (!getenv("DISPLAY") || !getenv("PULSE_SERVER")) {
        printf("(the recording through the desktop's microphone needs scripts/test-env.sh)\n");
        return 0;
    }
    VoiceMicrophone microphone;
    if (!microphone.ready()) {
        fprintf(stderr, "the desktop's PulseAudio refused the microphone's modules\n");
        return 1;
    }
    const std::vector<float> raw = RecordPlayed(false);
    const std::vector<float> clean = RecordPlayed(true);
    if (raw.empty() || clean.empty()) return 1;
    const long rawAt = FindSentence(raw, fixture.noisy), cleanAt = FindSentence(clean, fixture.speech);
    PrintChange("recorded through the microphone:", LevelOf(raw, kinds, -1, rawAt), LevelOf(clean, kinds, -1, cleanAt),
                LevelOf(raw, kinds, 1, rawAt), LevelOf(clean, kinds, 1, cleanAt));
    return 0;
}

struct Loudness {
    double lufs = 0, truePeak = 0;
};

Loudness Measure(const std::string& path) {
    const std::string summary =
        CaptureCommand("ffmpeg -nostdin -nostats -i '" + path + "' -af ebur128=peak=true -f null - 2>&1 | tail -12");
    Loudness loudness;
    const size_t i = summary.find("I:"), peak = summary.find("Peak:");
    if (i != std::string::npos) loudness.lufs = std::atof(summary.c_str() + i + 2);
    if (peak != std::string::npos) loudness.truePeak = std::atof(summary.c_str() + peak + 5);
    return loudness;
}

// A 20 s 1280x720 clip of the spoken sentence (again and again) at about `lufs`; a loud one
// goes through a limiter, turned up until it gets there.
std::string MakeSpokenClip(const std::string& name, double lufs) {
    const std::string voice = Path("voice.wav");
    if (!Ffmpeg("-stream_loop -1 -i '" + Path("speech.wav") + "' -t 20 -ar 48000 -ac 1 '" + voice + "'")) return {};
    const std::string limiter = lufs > -12 ? ",alimiter=limit=0.99:level=false" : "";
    const std::string path = Path(name);
    double gain = lufs - Measure(voice).lufs;
    for (int tries = 0; tries < 5; ++tries) {
        Ffmpeg("-f lavfi -i testsrc2=s=1280x720:r=25:d=20 -i '" + voice + "' -af 'volume=" + std::to_string(gain) +
               "dB" + limiter + "' -c:v libx264 -preset ultrafast -c:a aac -b:a 128k -shortest '" + path + "'");
        const double missing = lufs - Measure(path).lufs;
        if (std::fabs(missing) < 0.5) break;
        gain += missing;
    }
    return path;
}

double Generate(const std::vector<std::string>& clips, bool normalize, const std::string& name, Loudness* out) {
    EditInfo info;
    auto lane = std::make_unique<MediaLane>("bench", 1, 1);
    int at = 0;
    for (const std::string& clip : clips) {
        lane->insertFragment(*EditFragment::makeFragment({clip, 1, 1, 20000, 0}, at, 0, 20000));
        at += 20000;
    }
    info.Lanes.push_back(std::move(lane));
    EditItem item(1, &info);
    item.OutputDir = g_dir;
    item.Name = name;
    item.Resolution = "1280*720";
    TaskWaiter waiter;
    const Clock::time_point start = Clock::now();
    bool ok;
    {
        EditTask task(item);
        task.setNormalizeLoudness(normalize);
        task.addStatusChangedListener(&waiter);
        task.execute(1);
        ok = waiter.wait();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!ok) fprintf(stderr, "generating %s failed\n", name.c_str());
    *out = Measure(item.GetOutputPath());
    return seconds;
}

int MeasureLoudness() {
    if (!RunCommand("test -s '" + Path("speech.wav") + "' || espeak-ng -w '" + Path("speech.wav") + "' \"" + kSentence + "\""))
        return 1;
    const std::string quiet = MakeSpokenClip("quiet.mp4", -32), loud = MakeSpokenClip("loud.mp4", -8);
    if (quiet.empty() || loud.empty()) return 1;
    const Loudness quietIn = Measure(quiet), loudIn = Measure(loud);
    printf("\nLoudness (goal: %.0f LUFS +-1 LU, true peak <= %.0f dBTP; by the ffmpeg command's ebur128 filter)\n",
           kTargetLoudnessLufs, kTruePeakCeilingDbtp);
    printf("clips: quiet %.1f LUFS / %.1f dBTP, loud %.1f LUFS / %.1f dBTP (20 s, 1280x720 each)\n", quietIn.lufs,
           quietIn.truePeak, loudIn.lufs, loudIn.truePeak);
    struct Project {
        const char* name;
        std::vector<std::string> clips;
    };
    const Project projects[] = {{"quiet", {quiet}}, {"loud", {loud}}, {"quiet+loud", {quiet, loud}}};
    for (const Project& project : projects) {
        Loudness on, off;
        const double onSeconds = Generate(project.clips, true, std::string(project.name) + "-on", &on);
        const double offSeconds = Generate(project.clips, false, std::string(project.name) + "-off", &off);
        printf("%-11s normalised %6.1f LUFS %5.1f dBTP in %5.1f s | as it is %6.1f LUFS %5.1f dBTP in %5.1f s (%+.0f %%)\n",
               project.name, on.lufs, on.truePeak, onSeconds, off.lufs, off.truePeak, offSeconds,
               100 * (onSeconds - offSeconds) / offSeconds);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    g_dir = MakeBenchHome();
    if (g_dir.empty()) return 1;
    const std::string part = argc > 1 ? argv[1] : "";
    printf("load: %s\n", CaptureCommand("cut -d' ' -f1-3 /proc/loadavg").c_str());
    int result = 0;
    if (part.empty() || part == "noise") result |= MeasureNoise();
    if (part.empty() || part == "loudness") result |= MeasureLoudness();
    RunCommand("rm -rf '" + g_dir + "'");
    return result;
}
