// The player on a real X server (Xvfb) under a window manager that hands
// the keyboard to every window it maps, as desktop ones do. The player
// plays music without a window of its own, so the tool that loaded the song
// keeps the keyboard all along and no key can reach the player.
//
// This program has its own entry point: it starts the X server (on the first
// free display) and the window manager before the QApplication.
#include "ui/timing/findbpm.h"
#include "ui/timing/findthegap.h"

#include "privatehome.h"
#include "testapp.h"
#include "waituntil.h"
#include "x11desktop.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include <xcb/xcb.h>

using namespace kolvo;
using namespace kolvo::test;

namespace {

X11Desktop* g_desktop = nullptr;

TEST(PlayerFocus, TheToolThatLoadedTheSongKeepsTheKeyboard) {
    ASSERT_NE(g_desktop, nullptr) << "no X server (Xvfb) could be started";
    const QString mpv = QStandardPaths::findExecutable("mpv");
    ASSERT_FALSE(mpv.isEmpty());
    const struct {
        const char* what;
        bool bpmFinder;
    } cases[] = {{"gap finder", false}, {"BPM finder", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RealPlayerTestApp app;
        app.ctx.winamppath = QFileInfo(mpv).absolutePath();
        const QString music = app.path("song.wav");
        ASSERT_TRUE(writeTestWav(music, 8000));
        app.model.setField(SummaryField::MusicFile, music);
        QWidget summary;
        summary.show();
        QPointer<TappingTool> w =
            c.bpmFinder ? static_cast<TappingTool*>(new FindBPM(app.ctx, &summary))
                        : static_cast<TappingTool*>(new FindTheGap(app.ctx, &summary));
        w->show();
        w->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == w; }, 5000));

        const int mapsBefore = g_desktop->maps();
        // Where the keyboard is, every few ms while the player loads and
        // plays (the link's waits keep timers running).
        const xcb_window_t tool = xcb_window_t(w->winId());
        ASSERT_TRUE(waitUntil([&] { return g_desktop->focus() == tool; }, 3000));
        int elsewhere = 0;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (g_desktop->focus() != tool)
                ++elsewhere;
        });
        watch.start(5);
        QTest::keyClick(w, Qt::Key_Return); // loads the player
        ASSERT_EQ(w->step(), 2) << (app.boxes.shown.isEmpty()
                                        ? ""
                                        : app.boxes.last().text.toStdString());
        ASSERT_TRUE(app.player.IsWindow());
        QTest::qWait(700);
        watch.stop();
        EXPECT_EQ(g_desktop->maps(), mapsBefore) << "the player opened a window";
        EXPECT_EQ(elsewhere, 0) << "the keyboard left the tool while the player started";
        EXPECT_EQ(g_desktop->focus(), tool);
        EXPECT_EQ(QApplication::activeWindow(), w);

        const int pid = app.player.winampwindow;
        delete w;
        app.player.quitPlayer();
        if (pid > 1)
            ::kill(pid, SIGKILL);
    }
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    kolvo::test::usePrivateHome(home.path());
    // Any player window would be one the window manager sees; sound goes
    // nowhere.
    qputenv("KOLVO_MPV_OPTIONS", "--ao=null --vo=x11");

    // Our own X server on a free display, so nothing else is touched.
    auto desktop = std::make_unique<X11Desktop>();
    if (desktop->start(QSize(1024, 768)))
        g_desktop = desktop.get();

    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Kolvo"));
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    g_desktop = nullptr;
    desktop.reset();
    return result;
}
