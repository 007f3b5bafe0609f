#include "editor/EditTask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <signal.h>
#include <sys/resource.h>

#include "app/Folders.h"
#include "editor/EditTaskList.h"
#include "editor/GenerationPace.h"
#include "editor/LaneReader.h"
#include "media/ConverterTool.h"
#include "media/MediaHelpers.h"
#include "media/Mp4Writer.h"
#include "store/DataStore.h"
#include "store/EditHistory.h"
#include "tests/editor/EngineFixture.h"
#include "tests/editor/TaskRun.h"
#include "tests/media/OutputCheck.h"

namespace fs = std::filesystem;

namespace {

// The RGB of one pixel of the picture shown at `seconds`.
std::array<int, 3> PixelAt(const std::string& video, double seconds, int x, int y) {
    std::string raw = TestDir() + "/pixel.rgb";
    RunFfmpeg("-ss " + std::to_string(seconds) + " -i '" + video + "' -frames:v 1 -vf format=rgb24,crop=1:1:" +
              std::to_string(x) + ":" + std::to_string(y) + " -f rawvideo -pix_fmt rgb24 '" + raw + "'");
    std::string bytes = CaptureShell("od -An -tu1 '" + raw + "'");
    std::array<int, 3> rgb{-1, -1, -1};
    std::sscanf(bytes.c_str(), "%d %d %d", &rgb[0], &rgb[1], &rgb[2]);
    return rgb;
}

// Writes past the limit fail with EFBIG, as on a full disk (the signal is ignored). Only
// the soft limit changes, so that it can be lifted again; RLIM_INFINITY lifts it.
void SetFileSizeLimit(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    limit.rlim_cur = bytes == RLIM_INFINITY ? limit.rlim_max : std::min(bytes, limit.rlim_max);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
}

}  // namespace

// A project whose picture lane ends at 2 s and sound lane at 3 s: black pictures from 2 s,
// and both streams last 3 s.
TEST(EditTask, PadsTheShorterStreamToTheLongerOne) {
    EditInfo info = TimelineOf(FileInfo(MakeClip("clip.mp4", 2), 2000), 0, 0, 2000);
    info.Lanes[0]->setEnableAudio(0);
    info.Lanes.push_back(std::make_unique<MediaLane>("tone", 1, 1));
    info.Lanes[1]->insertFragment(*EditFragment::makeFragment(FileInfo(MakeTone("tone.m4a", 3), 3000, 0, 1), 0, 0, 3000));

    TaskRun run(Project(std::move(info)));
    run.task->execute(1);
    ASSERT_TRUE(run.listener.waitForEnd());
    EXPECT_EQ(run.listener.completed, 1) << run.listener.failure;
    EXPECT_EQ(run.task->status(), kTaskCompleted);
    EXPECT_GE(run.listener.progress, 2960);

    const std::string out = run.task->outputPath();
    EXPECT_EQ(out, TestDir() + "/out/lesson.mp4");
    EXPECT_FALSE(fs::exists(Mp4TempPath(out)));
    EXPECT_EQ(ProbeField(out, "stream=width,height", "v:0"), "160\n120");
    EXPECT_NEAR(ProbeSeconds(out, "v:0"), 3.0, 0.1);
    EXPECT_NEAR(ProbeSeconds(out, "a:0"), 3.0, 0.1);
    std::array<int, 3> padded = PixelAt(out, 2.5, 80, 60);
    EXPECT_LT(padded[0] + padded[1] + padded[2], 30) << "not black after the picture lane ended";
}

// "720*480" from a 4:3 blue clip: scaled to 640x480 between black bars, with the logo
// (red, top left, 20% of the width) burnt in. The scaled logo goes with the task.
TEST(EditTask, ScalesToTheResolutionAndBurnsInTheLogo) {
    EditInfo info = TimelineOf(FileInfo(MakeClip("blue.mp4", 1, "color=c=blue:s=320x240"), 1000), 0, 0, 1000);
    CaptionItem logo;
    logo.Path = MakePicture("logo.png", "red", "100x50");
    logo.Position = 0;
    logo.LeftRightPadding = 2;
    logo.TopBottomPadding = 2;
    logo.WidthRadio = 20;
    info.Caption = logo;
    const OverlayRect rect = FitOverlayRect(0, 2, 2, 20, 720, 480, 100, 50);
    const std::string scaledLogo = GetCacheDir() + "/" + EditCaptionFileName(7);

    TaskRun run(Project(std::move(info), "720*480"));
    run.task->execute(1);
    ASSERT_TRUE(run.listener.waitForEnd());
    ASSERT_EQ(run.listener.completed, 1) << run.listener.failure;
    const std::string out = run.task->outputPath();
    EXPECT_EQ(ProbeField(out, "stream=width,height", "v:0"), "720\n480");

    std::array<int, 3> inLogo = PixelAt(out, 0.5, (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    std::array<int, 3> picture = PixelAt(out, 0.5, 360, 300);
    std::array<int, 3> bar = PixelAt(out, 0.5, 20, 300);
    EXPECT_GT(inLogo[0], 200);
    EXPECT_LT(inLogo[2], 60);
    EXPECT_GT(picture[2], 200);
    EXPECT_LT(picture[0], 60);
    EXPECT_LT(bar[0] + bar[1] + bar[2], 30);

    EXPECT_TRUE(fs::exists(scaledLogo));
    run.task.reset();
    EXPECT_FALSE(fs::exists(scaledLogo));
}

// Pause holds the task between two frames; resume carries on to a complete file.
TEST(EditTask, PausesAndResumes) {
    EditInfo info = TimelineOf(PictureInfo(MakePicture("still.png", "green", "64x48")), 0, 0, 20000);
    TaskRun run(Project(std::move(info)));
    RecordingListener& events = run.listener;
    run.task->execute(1);
    ASSERT_TRUE(events.waitFor([&] { return events.progress > 0; }));
    run.task->pause();
    ASSERT_TRUE(events.waitFor([&] { return events.paused == 1; }));
    EXPECT_EQ(run.task->status(), kTaskPaused);
    const long long held = events.progressNow();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(events.progressNow(), held);

    run.task->resume();
    ASSERT_TRUE(events.waitForEnd());
    EXPECT_EQ(events.resumed, 1);
    EXPECT_EQ(events.completed, 1);
    EXPECT_NEAR(ProbeSeconds(run.task->outputPath(), "v:0"), 20.0, 0.1);
}

// resume() of a task that never ran starts it (as onResumed, not onStarted).
TEST(EditTask, ResumeStartsATaskThatNeverRan) {
    TaskRun run(Project(TimelineOf(PictureInfo(MakePicture("still.png", "green", "64x48")), 0, 0, 1000)));
    run.task->resume();
    ASSERT_TRUE(run.listener.waitForEnd());
    EXPECT_EQ(run.listener.started, 0);
    EXPECT_EQ(run.listener.resumed, 1);
    EXPECT_EQ(run.listener.completed, 1) << run.listener.failure;
    EXPECT_NEAR(ProbeSeconds(run.task->outputPath(), "v:0"), 1.0, 0.1);
}

// A cancelled generation, running or paused, leaves no file, final or temporary; nor does
// a running task that is destroyed.
TEST(EditTask, CancelLeavesNoFile) {
    const VideoInfo still = PictureInfo(MakePicture("still.png", "green", "64x48"));
    enum Ending { kCancelRunning, kCancelPaused, kDestroy };
    for (Ending ending : {kCancelRunning, kCancelPaused, kDestroy}) {
        SCOPED_TRACE(ending);
        TaskRun run(Project(TimelineOf(still, 0, 0, 60000)));
        RecordingListener& events = run.listener;
        const std::string out = run.task->outputPath();
        run.task->execute(1);
        ASSERT_TRUE(events.waitFor([&] { return events.progress > 0; }));
        if (ending == kCancelPaused) {
            run.task->pause();
            ASSERT_TRUE(events.waitFor([&] { return events.paused == 1; }));
        }
        if (ending == kDestroy) {
            run.task.reset();
        } else {
            run.task->cancel();
            ASSERT_TRUE(events.waitFor([&] { return events.stopped == 1; }));
            EXPECT_EQ(run.task->status(), ending == kCancelPaused ? kTaskCancelled : kTaskRunning);
        }
        EXPECT_EQ(events.completed, 0);
        EXPECT_FALSE(fs::exists(out));
        EXPECT_FALSE(fs::exists(Mp4TempPath(out)));
    }
}

// A file that cannot be created, or whose writes fail (a full disk, here a file size limit),
// fails the task instead of completing it and leaves no file; the task can start again.
TEST(EditTask, FailsWhenTheFileCannotBeWritten) {
    const VideoInfo clip = FileInfo(MakeClip("clip.mp4", 2), 2000);
    RunShell("touch '" + TestDir() + "/plain'");
    struct Case {
        const char* name;
        std::string outputDir;
        rlim_t fileSizeLimit;
    };
    for (const Case& c : {Case{"folder under a file", TestDir() + "/plain/out", RLIM_INFINITY},
                          Case{"full disk", TestDir() + "/full", 16 * 1024}}) {
        SCOPED_TRACE(c.name);
        EditItem item = Project(TimelineOf(clip, 0, 0, 2000));
        item.OutputDir = c.outputDir;
        TaskRun run(item);
        const std::string temp = Mp4TempPath(run.task->outputPath());
        SetFileSizeLimit(c.fileSizeLimit);
        run.task->execute(1);
        ASSERT_TRUE(run.listener.waitForEnd());
        SetFileSizeLimit(RLIM_INFINITY);
        EXPECT_EQ(run.task->status(), kTaskFailed);
        EXPECT_EQ(run.listener.failure, "编码出错");
        EXPECT_EQ(run.listener.completed, 0);
        EXPECT_FALSE(fs::exists(run.task->outputPath()));
        EXPECT_FALSE(fs::exists(temp));

        if (c.fileSizeLimit == RLIM_INFINITY) continue;
        // The failure hook lets go of the Looper before it releases the listeners' lock,
        // which adding a listener takes: after this the task can be started again.
        run.task->addStatusChangedListener(&run.listener);
        run.listener.failure.clear();
        run.task->execute(1);  // the disk has room again
        ASSERT_TRUE(run.listener.waitForEnd());
        EXPECT_EQ(run.listener.completed, 1) << run.listener.failure;
        EXPECT_NEAR(ProbeSeconds(run.task->outputPath(), "v:0"), 2.0, 0.1);
    }
}

// A clip whose file exists but cannot be read fails the generation, which names the file
// and leaves nothing behind. Resumed, the failed task tries again instead of idling.
TEST(EditTask, FailsOnAClipThatCannotBeRead) {
    const std::string clip = MakeClip("whole.mp4", 2);
    RunShell("head -c 20000 '" + clip + "' > '" + TestDir() + "/cut.mp4'");
    RunShell("echo 'not a video' > '" + TestDir() + "/notes.mp4'");
    for (const char* name : {"cut.mp4", "notes.mp4"}) {
        SCOPED_TRACE(name);
        TaskRun run(Project(TimelineOf(FileInfo(TestDir() + "/" + name, 2000), 0, 0, 2000)));
        run.task->execute(1);
        ASSERT_TRUE(run.listener.waitForEnd());
        EXPECT_EQ(run.task->status(), kTaskFailed);
        EXPECT_EQ(run.listener.failure, std::string("编码出错：无法读取 ") + name);
        EXPECT_EQ(run.task->failureText(), run.listener.failure);
        EXPECT_FALSE(fs::exists(run.task->outputPath()));
        EXPECT_TRUE(fs::is_empty(TestDir() + "/out")) << "a temporary file was left";

        // The failed run lets go of its Looper just after telling the listeners; a resume
        // in between finds it still there, as a user's click a moment later would not.
        bool triedAgain = false;
        for (int i = 0; i < 20 && !triedAgain; ++i) {
            run.task->resume();
            triedAgain = run.listener.waitFor([&] { return run.listener.failed == 2; }, 1s);
        }
        ASSERT_TRUE(triedAgain);
        EXPECT_EQ(run.task->status(), kTaskFailed);
    }
}

// Two generations to one file name each write their own temporary file: a second one that
// is cancelled, or that fails, leaves the first one's finished file as it was.
TEST(EditTask, TwoGenerationsToOnePathLeaveTheFirstFile) {
    const VideoInfo still = PictureInfo(MakePicture("still.png", "green", "64x48"));
    TaskRun first(Project(TimelineOf(still, 0, 0, 1000)));
    TaskRun second(Project(TimelineOf(still, 0, 0, 60000)));
    const std::string out = first.task->outputPath();
    ASSERT_EQ(second.task->outputPath(), out);
    second.task->execute(1);
    ASSERT_TRUE(second.listener.waitFor([&] { return second.listener.progress > 0; }));
    first.task->execute(1);
    ASSERT_TRUE(first.listener.waitForEnd());
    ASSERT_EQ(first.listener.completed, 1) << first.listener.failure;
    second.task->cancel();
    ASSERT_TRUE(second.listener.waitForEnd());
    EXPECT_NEAR(ProbeSeconds(out, "v:0"), 1.0, 0.1);

    RunShell("echo 'not a video' > '" + TestDir() + "/notes.mp4'");
    TaskRun failing(Project(TimelineOf(FileInfo(TestDir() + "/notes.mp4", 2000), 0, 0, 2000)));
    failing.task->execute(1);
    ASSERT_TRUE(failing.listener.waitForEnd());
    EXPECT_EQ(failing.task->status(), kTaskFailed);
    EXPECT_NEAR(ProbeSeconds(out, "v:0"), 1.0, 0.1);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(TestDir() + "/out")) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"lesson.mp4"});
}

TEST(EditTaskList, KeepsTasksUntilRemoved) {
    EditTaskList& list = EditTaskList::instance();
    RecordingListener listener;
    EditTask* task = list.createTask(Project(EditInfo()), &listener);
    EXPECT_EQ(list.findTask(7), task);
    EXPECT_EQ(list.findTask(8), nullptr);
    EditTask* reference = task;
    list.removeTask(reference);
    EXPECT_EQ(reference, nullptr);
    EXPECT_EQ(listener.stopped, 1) << "a task that never ran stops at once";
    EXPECT_EQ(list.findTask(7), nullptr);
}

// A browser plays a generated file while it downloads: its index comes before the media,
// and states the file's duration.
TEST(EditTask, TheGeneratedFileHasItsIndexFirst) {
    TaskRun run(Project(TimelineOf(FileInfo(MakeClip("clip.mp4", 2), 2000), 0, 0, 2000)));
    run.task->execute(1);
    ASSERT_TRUE(run.listener.waitForEnd());
    ASSERT_EQ(run.listener.completed, 1) << run.listener.failure;
    const std::string out = run.task->outputPath();
    const std::vector<std::string> boxes = TopLevelBoxes(out);
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov, mdat) << "index after the media";
    EXPECT_NEAR(ReadIndexDurations(out).movie, 2.0, 0.05);
    EXPECT_EQ(DecodeErrors(out), "");
}

// A generation that completes is recorded by the task list itself, with no window open:
// the project file says it is generated (as the next start reads it) before any listener
// hears of the completion, and the task leaves the list, so that the project offers its
// upload.
TEST(EditTaskList, RecordsACompletedGenerationInTheEditHistory) {
    EditHistory& history = DataStore::instance().editHistory();
    EditItem* project = history.New(TimelineOf(FileInfo(MakeClip("clip.mp4", 1), 1000), 0, 0, 1000));
    project->OutputDir = TestDir() + "/out";
    project->Resolution = "160*120";
    ASSERT_TRUE(project->Save());
    const int id = project->Id;
    ASSERT_EQ(EditItem(id).EditComplete, 0);

    struct StoreOnCompletion : RecordingListener {
        int id = 0;
        int editComplete = -1;  // the project file's, when the completion was heard
        void onCompleted() override {
            editComplete = EditItem(id).EditComplete;
            RecordingListener::onCompleted();
        }
    } listener;
    listener.id = id;
    EditTaskList& list = EditTaskList::instance();
    EditTask* task = list.createTask(*project, &listener);
    task->execute(1);
    ASSERT_TRUE(listener.waitForEnd());
    ASSERT_EQ(listener.completed, 1) << listener.failure;

    EXPECT_EQ(listener.editComplete, 1);
    EXPECT_EQ(project->EditComplete, 1);
    EXPECT_EQ(EditItem(id).EditComplete, 1);
    EXPECT_EQ(list.findTask(id), nullptr);
    EXPECT_EQ(task->status(), kTaskCompleted);
    EXPECT_TRUE(fs::exists(project->GetOutputPath()));
}

namespace {

// The pictures a lane gives: time, duration and a sum over every byte of the picture.
std::vector<std::array<int64_t, 3>> LanePictures(const EditInfo& info, int decoderThreads) {
    LaneReaderPtr reader(new LaneReader(info.flattenLanes(1, 0, 0), 0));
    reader->setVideoFormat(kTestVideo);
    reader->setDecoderThreads(decoderThreads);
    reader->startPreparing();
    std::vector<std::array<int64_t, 3>> pictures;
    while (FramePtr frame{reader->readNext()}) {
        int64_t sum = 0;
        for (int plane = 0; plane < 3; ++plane) {
            const int width = plane ? frame->width / 2 : frame->width;
            const int height = plane ? frame->height / 2 : frame->height;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) sum += frame->data[plane][y * frame->linesize[plane] + x] * (x + 1);
        }
        pictures.push_back({frame->pts, frame->pkt_duration, sum});
    }
    return pictures;
}

}  // namespace

// Generation decodes each clip on several threads: the lane is picture for picture what a
// single-threaded decoder gives, from the start of a file and after a seek into it, across
// a cut between two fragments of one file.
TEST(EditTask, ThreadedDecodersGiveTheSameLaneAsOne) {
    // B pictures, which frame threads hand out later than a single thread does.
    RunFfmpeg("-f lavfi -i testsrc2=s=320x240:r=25:d=3 -c:v libx264 -preset medium -g 30 moving.mp4");
    const VideoInfo clip = FileInfo(TestDir() + "/moving.mp4", 3000, 1, 0);
    struct Case {
        std::vector<std::array<int, 3>> fragments;  // lane time, file time, duration
    } cases[] = {
        {{{0, 0, 3000}}},
        {{{0, 1400, 1000}}},
        {{{0, 200, 700}, {700, 1800, 900}}},
    };
    for (const Case& c : cases) {
        EditInfo info;
        info.Lanes.push_back(std::make_unique<MediaLane>("lane", 1, 0));
        for (const auto& [laneTime, fileTime, duration] : c.fragments)
            info.Lanes[0]->Fragments.push_back(EditFragment::makeFragment(clip, laneTime, fileTime, duration));
        SCOPED_TRACE(c.fragments.size() == 1 ? c.fragments[0][1] : -1);
        const auto single = LanePictures(info, 1);
        ASSERT_GT(single.size(), 20u);
        EXPECT_EQ(LanePictures(info, 0), single);
        EXPECT_EQ(LanePictures(info, 3), single);
    }
}

// Nobody watches a generated file before it is finished: it is encoded with look-ahead and
// B pictures (the live recording's "zerolatency" is for recordings), and still shows every
// picture at its time and ends when the project does.
TEST(EditTask, EncodesWithLookAheadAndBPictures) {
    TaskRun run(Project(TimelineOf(FileInfo(MakeClip("clip.mp4", 2), 2000), 0, 0, 2000)));
    run.task->execute(1);
    ASSERT_TRUE(run.listener.waitForEnd());
    ASSERT_EQ(run.listener.completed, 1) << run.listener.failure;
    const std::string out = run.task->outputPath();
    const std::string settings = CaptureShell("strings '" + out + "' | grep -m1 x264");
    EXPECT_EQ(settings.find("bframes=0"), std::string::npos) << settings;
    EXPECT_NE(settings.find("rc_lookahead="), std::string::npos) << settings;
    EXPECT_NE(settings.find("mbtree=1"), std::string::npos) << settings;
    const std::string types =
        CaptureShell("ffprobe -v error -select_streams v:0 -show_entries frame=pict_type -of csv=p=0 '" + out + "'");
    EXPECT_NE(types.find('B'), std::string::npos) << types;
    EXPECT_EQ(ProbeField(out, "stream=nb_frames", "v:0"), "50");
    EXPECT_NEAR(ProbeSeconds(out, "v:0"), 2.0, 0.001);
    EXPECT_NEAR(StartTime(out, "v:0"), 0, 0.001);
    EXPECT_EQ(DecodeErrors(out), "");
}

// The time left is the rest of the project at the pace measured since the start or the
// last resume, said in round figures.
TEST(GenerationPace, SaysTheTimeLeftAtTheMeasuredPace) {
    struct Case {
        int64_t seconds;
        const char* text;
    } texts[] = {
        {0, "剩余约 5 秒"},          {3, "剩余约 5 秒"},           {41, "剩余约 45 秒"},
        {59, "剩余约 1 分"},         {200, "剩余约 3 分 20 秒"},   {201, "剩余约 3 分 30 秒"},
        {3599, "剩余约 1 小时"},     {3700, "剩余约 1 小时 2 分"}, {-4, "剩余约 5 秒"},
    };
    for (const Case& c : texts) EXPECT_EQ(TimeLeftText(c.seconds), c.text) << c.seconds;

    GenerationPace pace;
    EXPECT_FALSE(pace.secondsLeft(1000, 600000, 5000)) << "not started";
    pace.start(60000, 10000);  // resumed at 1 minute of a 10-minute project
    EXPECT_FALSE(pace.secondsLeft(62000, 600000, 11000)) << "too early to tell";
    // 30 s of the project in 15 s: the other 8.5 minutes take 255 s.
    EXPECT_EQ(pace.secondsLeft(90000, 600000, 25000), 255);
    EXPECT_EQ(pace.secondsLeft(600000, 600000, 300000), 0);
}

// A finished generation leaves its pace for the next estimate, which scales with the
// picture size.
TEST(GenerationPace, AFinishedGenerationPredictsTheNext) {
    std::filesystem::remove(GetCacheDir() + "/GenerationPace");
    EXPECT_FALSE(EstimatedGenerationSeconds(600000, 1280, 720));
    TaskRun run(Project(TimelineOf(FileInfo(MakeClip("clip.mp4", 2), 2000), 0, 0, 2000), "320*240"));
    run.task->execute(1);
    ASSERT_TRUE(run.listener.waitForEnd());
    ASSERT_EQ(run.listener.completed, 1) << run.listener.failure;
    ASSERT_TRUE(StoredGenerationPace());
    const std::optional<int64_t> small = EstimatedGenerationSeconds(2000, 320, 240);
    ASSERT_TRUE(small);
    EXPECT_LT(*small, 50) << "two seconds at 320x240 took far less than the test's time limit";

    StoreGenerationPace(600000, 1000, 1000, 300000);  // 10 minutes of a megapixel in 5
    EXPECT_EQ(EstimatedGenerationSeconds(600000, 1000, 1000), 300);
    EXPECT_EQ(EstimatedGenerationSeconds(60000, 2000, 1000), 60);
}
