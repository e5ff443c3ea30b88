// Collection, records and the restart window of the error monitor (no network).
#include <atomic>
#include <map>
#include <thread>

#include "engine/core/find.h"
#include "engine/core/prefs.h"
#include "tests/host/diagnostics/error_monitor_support.h"

using monitor_test::Items;
using monitor_test::Member;
using monitor_test::Records;

namespace {

// Feeds a monitor through the engine's log and through SendBIInfo, then reads back the records it
// has queued. Collected messages become items, five items make one "cserror" record, and
// SendBIInfo closes an incomplete batch before it adds its own record. Past its bounds the queue
// drops old records and counts them in a summary at the front. Errors may come from other threads,
// but their records and the restart window appear when the main thread steps or sends. Where an
// upload is tried here it fails for lack of a network manager, which leaves the records in place
// to be examined.
class ErrorMonitorTest : public monitor_test::MonitorTest {};

TEST_F(ErrorMonitorTest, PlainLinesAndWarningsChangeNothing) {
  CSErrorMonitor* monitor = StartMonitor();
  engine::Log::Info("just info");
  engine::Log::Warning("a warning");
  EXPECT_FALSE(monitor->hasError());
  EXPECT_EQ(monitor->pendingItemCount(), 0);
  EXPECT_TRUE(monitor->QueuedRequests().empty());
  // Assertions count as errors, unlike the two levels above. One item is below the batch size of
  // five, so it stays pending.
  engine::Log::Assert("an assertion");
  EXPECT_TRUE(monitor->hasError());
  EXPECT_EQ(monitor->pendingItemCount(), 1);
}

TEST_F(ErrorMonitorTest, IgnoredPrefixesAreNeverCollected) {
  CSErrorMonitor* monitor = StartMonitor();
  monitor->AddLogIgnorePrefix("");
  monitor->AddLogIgnorePrefix("[Noise]");
  engine::Log::Error("HTTP/1.1 404 Not Found: /missing.png");
  // The text starts with the prefix added above, so it neither sets hasError nor becomes an item.
  engine::Log::Error("[Noise] again");
  EXPECT_FALSE(monitor->hasError());
  EXPECT_EQ(monitor->pendingItemCount(), 0);
}

TEST_F(ErrorMonitorTest, TwelveCopiesGiveElevenItemsUntilReset) {
  CSErrorMonitor* monitor = StartMonitor();
  // Eleven copies are collected and the twelfth is dropped: 11 = 5 + 5 + 1, which gives two
  // records and one pending item.
  for (int i = 0; i < 12; ++i) engine::Log::Error("same failure");
  ASSERT_EQ(Records(*monitor).size(), 2u);  // 5 + 5 items
  EXPECT_EQ(monitor->pendingItemCount(), 1);
  // The reset clears the error flag and the copy counts but keeps the pending item. The next copy
  // is accepted again, so the pending count goes from 1 to 2.
  monitor->ResetDatas();
  EXPECT_FALSE(monitor->hasError());
  engine::Log::Error("same failure");
  EXPECT_EQ(monitor->pendingItemCount(), 2);
}

TEST_F(ErrorMonitorTest, FiveErrorsMakeOneRecordAndASixthStartsTheNext) {
  CSErrorMonitor* monitor = StartMonitor();
  for (int i = 1; i <= 4; ++i) engine::Log::Error("error " + std::to_string(i));
  EXPECT_TRUE(monitor->QueuedRequests().empty());
  // The fifth item completes the batch. A message that begins with LuaException gets the "[Lua]"
  // mark and loses its stack.
  engine::Log::Exception("LuaException: bad arg", "stack ignored for Lua");
  const std::vector<std::string> records = Records(*monitor);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Member(records[0], "event"), "cserror");
  // An item is "****", the message and the stack, each followed by a newline. The plain errors
  // have an empty stack and so end in two newlines, while the Lua item has no stack part and ends
  // in one.
  EXPECT_EQ(Member(records[0], "msg"),
            "****\nerror 1\n\n****\nerror 2\n\n****\nerror 3\n\n****\nerror 4\n\n****\n[Lua]LuaException: bad arg\n");
  EXPECT_EQ(monitor->luaExceptionCount(), 1);
  engine::Log::Error("error 6");
  // The sixth error opens a new batch and leaves the finished record as it was.
  EXPECT_EQ(monitor->pendingItemCount(), 1);
  EXPECT_EQ(Records(*monitor).size(), 1u);
}

TEST_F(ErrorMonitorTest, SendBIInfoEnqueuesPendingErrorsFirstThenTheEvent) {
  CSErrorMonitor* monitor = StartMonitor();
  engine::Log::Write(engine::LogType::Error, "first", "at a()");
  engine::Log::Write(engine::LogType::Error, "second", "at b()");
  // Drops the lines logged so far, so that the count of enqueue lines below covers SendBIInfo
  // alone.
  log.Clear();
  // Two of five items are pending. They go out as a short batch ahead of the event, which keeps
  // the records in the order in which things happened.
  monitor->SendBIInfo("net", "addr", "ck_f", "catalog check failed");
  const std::vector<std::string> records = Records(*monitor);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(Member(records[0], "event"), "cserror");
  EXPECT_EQ(Items(Member(records[0], "msg")), (std::vector<std::string>{"first\nat a()\n", "second\nat b()\n"}));
  EXPECT_EQ(Member(records[1], "event"), "net");
  EXPECT_EQ(Member(records[1], "scene"), "addr");
  EXPECT_EQ(Member(records[1], "action"), "ck_f");
  EXPECT_EQ(Member(records[1], "msg"), "catalog check failed");
  EXPECT_EQ(monitor->pendingItemCount(), 0);
  // One line for the error record and one for the event.
  EXPECT_EQ(log.Count("[CSErrorLog]step.enqueue log"), 2);
  EXPECT_TRUE(log.Has("[CSErrorLog]添加一条待发送的BIInfo, event = net, scene = addr, action = ck_f, msg = catalog check failed"));
}

TEST_F(ErrorMonitorTest, InstanceSinkReachesTheRegisteredMonitorOnly) {
  // Without a registered monitor the call has no effect and nothing is kept for later: the monitor
  // started next holds one record, from the second call.
  CSErrorMonitor::SendBIInfoToInstance("game", "", "", "dropped");  // no monitor yet
  CSErrorMonitor* monitor = StartMonitor();
  CSErrorMonitor::SendBIInfoToInstance("net", "lua_ck_f", "", "Main.lua");
  const std::vector<std::string> records = Records(*monitor);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Member(records[0], "scene"), "lua_ck_f");
}

TEST_F(ErrorMonitorTest, EmptyActionAndSceneLeaveOutBothMembers) {
  CSErrorMonitor* monitor = StartMonitor();
  monitor->SendBIInfo("game", "start", "go", "with both");
  // Member values carry over from one record to the next, so an empty scene or action has to take
  // the earlier "start" and "go" out again.
  monitor->SendBIInfo("game", "", "", "with neither");
  monitor->SendBIInfo("game", "lua", "", "scene again");
  const std::vector<std::string> records = Records(*monitor);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(Member(records[0], "action"), "go");
  EXPECT_EQ(records[1].find("\"action\""), std::string::npos) << records[1];
  EXPECT_EQ(records[1].find("\"scene\""), std::string::npos) << records[1];
  EXPECT_EQ(Member(records[2], "scene"), "lua");
  EXPECT_EQ(records[2].find("\"action\""), std::string::npos);
  // A member set again takes the place it had: scene still comes before msg.
  EXPECT_LT(records[2].find("\"scene\""), records[2].find("\"msg\""));
}

TEST_F(ErrorMonitorTest, RecordsCarryUserIdFromPropertyOrPreferences) {
  CSErrorMonitor* monitor = StartMonitor();
  // The id is looked up when a record is made, so the three records show the order of precedence:
  // the monitor's own id, then the preference, then "0".
  monitor->SendBIInfo("game", "", "", "no user");
  engine::PlayerPrefs::SetInt("UserIdForHost", 4321);
  monitor->SendBIInfo("game", "", "", "prefs user");
  monitor->SetUserId(99);
  monitor->SendBIInfo("game", "", "", "own user");
  const std::vector<std::string> records = Records(*monitor);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(Member(records[0], "userid"), "0");
  EXPECT_EQ(Member(records[1], "userid"), "4321");
  EXPECT_EQ(Member(records[2], "userid"), "99");
}

TEST_F(ErrorMonitorTest, ServerTimeIsZeroUntilKnownAndNeverGoesBackwards) {
  CSErrorMonitor* monitor = StartMonitor();
  // Without a server delta the answer stays "0", however far the local clock has moved.
  clock->Advance(12.7);
  EXPECT_EQ(monitor->GetServerTime(), "0");
  monitor->SetServerTimeDelta(1000);
  // 1000 + 12.7 is 1012.7, cut down to whole seconds.
  EXPECT_EQ(monitor->GetServerTime(), "1012");
  clock->Advance(-5.0);  // a clock that steps back (a replaced time source)
  // The clock is now at 7.7, which would give 1007. The last answer, 1012, is held instead.
  EXPECT_EQ(monitor->GetServerTime(), "1012");
  clock->Advance(6.0);
  // The clock is at 13.7, so the computed 1013 is above the held value and is used again.
  EXPECT_EQ(monitor->GetServerTime(), "1013");
  monitor->SendBIInfo("game", "", "", "t");
  EXPECT_EQ(Member(Records(*monitor)[0], "cs_time"), "1013");
}

TEST_F(ErrorMonitorTest, ForcedSendWithEmptyQueueSavesNothing) {
  CSErrorMonitor* monitor = StartMonitor();
  monitor->TrySendBI(true);
  // Asks for the key itself: an empty send must not even write an empty list.
  EXPECT_FALSE(engine::PlayerPrefs::HasKey(CSErrorMonitor::SavedErrorLogsKey));
  EXPECT_TRUE(monitor->TestCacheSendErrorLog().empty());
}

TEST_F(ErrorMonitorTest, ForcedSendWithoutNetworkManagerKeepsTheRecordsQueued) {
  CSErrorMonitor* monitor = StartMonitor();
  monitor->SendBIInfo("game", "start", "", "one");
  monitor->SendBIInfo("game", "start", "", "two");
  monitor->TrySendBI(true);  // no network manager: no message id to save the batch under
  EXPECT_EQ(engine::PlayerPrefs::GetString(CSErrorMonitor::SavedErrorLogsKey), "");
  // The records are still queued in their order, ready for a later attempt.
  const std::vector<std::string> records = Records(*monitor);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(Member(records[1], "msg"), "two");
}

TEST_F(ErrorMonitorTest, ReqDataRoundTripsAndDamagedTextIsRefused) {
  // The first list entry is itself JSON text, so its quotes must be escaped once more. The second
  // checks that a non-ASCII letter stays as it is while the newline is escaped.
  ReqData data{42, {"{\"a\":\"1\"}", "é\n"}};
  EXPECT_EQ(data.ToJson(), R"({"messageId":42,"messageList":["{\"a\":\"1\"}","é\n"]})");
  auto back = ReqData::FromJson(data.ToJson());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->messageId, 42u);
  EXPECT_EQ(back->messageList, data.messageList);
  // In turn: empty text, a root that is no object, a negative id, a missing list and a list
  // element that is no string. The whole text is refused each time, with no partial result.
  for (const char* bad : {"", "[]", "{\"messageId\":-1,\"messageList\":[]}", "{\"messageId\":1}",
                          "{\"messageId\":1,\"messageList\":[2]}"})
    EXPECT_FALSE(ReqData::FromJson(bad)) << bad;
}

TEST_F(ErrorMonitorTest, ThirtyFirstLuaErrorOpensTheWindowOnce) {
  CSErrorMonitor* monitor = StartMonitor();
  // The texts differ, so the limit on copies plays no part. Thirty Lua errors are tolerated and
  // the window opens at the next one.
  for (int i = 1; i <= 30; ++i) engine::Log::Error("LuaException: e" + std::to_string(i));
  EXPECT_FALSE(monitor->errorWindowOpened());
  EXPECT_TRUE(engine::FindObjectsOfType<ForceRestartWindow>().empty());
  engine::Log::Error("LuaException: e31");
  // No frame is needed here because the error was logged on the main thread.
  EXPECT_TRUE(monitor->errorWindowOpened());
  // Nine more Lua errors pass while the flag is set, and the flag keeps them from opening a second
  // window.
  for (int i = 32; i <= 40; ++i) engine::Log::Error("LuaException: e" + std::to_string(i));
  engine::Log::Error("not from Lua");
  const auto windows = engine::FindObjectsOfType<ForceRestartWindow>();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]->sceneObject().parent(), &monitor->sceneObject());
  EXPECT_EQ(windows[0]->m_descText->GetText(), "force_restart_desc");
  EXPECT_EQ(windows[0]->m_buttonClickType, ForceRestartWindow::kRestart);
  // Without a close button the restart is the one choice this window offers.
  EXPECT_FALSE(windows[0]->m_btnClose->activeSelf());

  monitor->ResetDatas();
  // Both the flag and the Lua count start over, so another thirty errors are tolerated.
  EXPECT_FALSE(monitor->errorWindowOpened());
  EXPECT_EQ(monitor->luaExceptionCount(), 0);
}

TEST_F(ErrorMonitorTest, ClosableWindowClearsTheFlagWhenClosed) {
  CSErrorMonitor* monitor = StartMonitor();
  CSErrorMonitor::OpenForceRestartWindow("custom_desc", true, true);
  // Comes while a window is open and is ignored: the checks below still find the settings of the
  // first call.
  CSErrorMonitor::OpenForceRestartWindow("second", false, false);
  auto windows = engine::FindObjectsOfType<ForceRestartWindow>();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]->m_buttonClickType, 1);
  EXPECT_EQ(windows[0]->m_btnText->GetText(), "common_exit_button");
  EXPECT_TRUE(windows[0]->m_btnClose->activeSelf());
  windows[0]->OnClose();
  // The flag drops inside OnClose, while the window object is gone after the next frame.
  EXPECT_FALSE(monitor->errorWindowOpened());
  Frame();
  EXPECT_TRUE(engine::FindObjectsOfType<ForceRestartWindow>().empty());
}

// Uploads are tried every 31st frame; after a failure the next one waits for the back-off in
// time, however many frames pass, and each failure doubles it.
TEST_F(ErrorMonitorTest, UploadsEveryThirtyFirstFrameAndBackOffInTime) {
  CSErrorMonitor* monitor = StartMonitor();
  monitor->SendBIInfo("game", "", "", "x");
  log.Clear();
  const std::string failed = "step.send callback收到一条普通ErrorLog请求回复，失败";
  Frames(30);
  EXPECT_EQ(log.Count(failed), 0);
  Frame();  // the 31st: no network manager, so the upload fails and the record stays
  // Without a network manager there is no message id to take, so the line reports 0.
  EXPECT_EQ(log.Count(failed + "，messageId = 0"), 1);
  EXPECT_EQ(monitor->QueuedRequests().size(), 1u);
  EXPECT_FALSE(monitor->isSending());
  EXPECT_DOUBLE_EQ(monitor->backoffSeconds(), 2.0);
  // 3100 frames are 100 rounds of 31, so a back-off counted in frames would have produced attempts
  // here.
  Frames(3100, 0.0);  // frames without time: no attempt
  // A frame is 1/60 s, and 93 of them make 1.55 s.
  Frames(31 * 3);     // 1.55 s of the 2 s back-off
  EXPECT_EQ(log.Count(failed), 1);
  // 124 frames in all are about 2.07 s, past the 2 s, and the count stands at a 31st frame again.
  Frames(31);
  EXPECT_EQ(log.Count(failed), 2);
  EXPECT_DOUBLE_EQ(monitor->backoffSeconds(), 4.0);
}

// Four threads log at once: every message is either an item of some record or counted beyond
// its eleven copies, and no item is torn or mixed with another.
TEST_F(ErrorMonitorTest, ErrorsFromFourThreadsAreAllCollectedNoneTorn) {
  CSErrorMonitor* monitor = StartMonitor();
  constexpr int kThreads = 4;
  constexpr int kDistinct = 60;
  constexpr int kShared = 20;
  constexpr int kLua = 10;
  // Start gate: a thread spins until all four have arrived, so that their logging really overlaps.
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because the loop goes on changing it. The counter is captured
    // by reference and outlives the threads, which are joined in this test.
    threads.emplace_back([t, &ready] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int i = 0; i < kDistinct; ++i) {
        const std::string text = "thread " + std::to_string(t) + " error " + std::to_string(i);
        engine::Log::Write(engine::LogType::Error, text, "stack of " + text);
        if (i < kShared) engine::Log::Write(engine::LogType::Error, "shared failure", "shared stack");
        if (i < kLua) engine::Log::Exception("LuaException: t" + std::to_string(t) + "#" + std::to_string(i));
      }
    });
  }
  // The main thread keeps turning completed batches into records meanwhile.
  while (ready.load() < kThreads) std::this_thread::yield();
  // Each send also closes the batch that is open at that moment, so records are cut at arbitrary
  // points while the workers write.
  for (int i = 0; i < 200; ++i) monitor->SendBIInfo("tick", "", "", std::to_string(i));
  for (auto& thread : threads) thread.join();
  // Sent after the join, so it flushes what is still pending and no item is missing from the
  // count.
  monitor->SendBIInfo("tick", "", "", "last");

  std::map<std::string, int> seen;
  int items = 0;
  for (const std::string& record : Records(*monitor)) {
    // The "tick" events are not under test.
    if (Member(record, "event") != "cserror") continue;
    for (const std::string& item : Items(Member(record, "msg"))) {
      ++items;
      ++seen[item];
    }
  }
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kDistinct; ++i) {
      const std::string text = "thread " + std::to_string(t) + " error " + std::to_string(i);
      EXPECT_EQ(seen[text + "\nstack of " + text + "\n"], 1) << text;
    }
    for (int i = 0; i < kLua; ++i)
      EXPECT_EQ(seen["[Lua]LuaException: t" + std::to_string(t) + "#" + std::to_string(i) + "\n"], 1);
  }
  // The text was logged 4 * 20 = 80 times. Eleven copies are kept, however the threads interleave.
  EXPECT_EQ(seen["shared failure\nshared stack\n"], CSErrorMonitor::kMaxCopiesPerMessage);
  // 4 * (60 + 10) + 11 = 291 items.
  EXPECT_EQ(items, kThreads * (kDistinct + kLua) + CSErrorMonitor::kMaxCopiesPerMessage);
  // 280 distinct texts and the shared one make 281 keys. A torn or mixed item would add a key of
  // its own.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * (kDistinct + kLua) + 1));
  // The 40 Lua errors are above the thirty tolerated, which is why a window is due next.
  EXPECT_EQ(monitor->luaExceptionCount(), kThreads * kLua);

  // The window asked for by a logging thread opens on the main thread, once.
  EXPECT_FALSE(monitor->errorWindowOpened());
  Frame();
  EXPECT_TRUE(monitor->errorWindowOpened());
  EXPECT_EQ(engine::FindObjectsOfType<ForceRestartWindow>().size(), 1u);
}

TEST_F(ErrorMonitorTest, LimitsAreReadFromTheDiagnosticsTable) {
  std::string error;
  auto config = vorlan::Config::Parse(
      "[diagnostics]\nupload_max_bytes = 100\nqueue_max_records = 7\nqueue_max_bytes = 0\nsaved_max_bytes = 300\n"
      "max_distinct_messages = 9\ntest_copy_max_bytes = 400\nretry_initial_seconds = 0.5\nretry_max_seconds = 0.25\n",
      "limits.toml", &error);
  ASSERT_TRUE(config) << error;
  const BISettings read = BISettings::FromConfig(*config);
  // A default-constructed object supplies the expected fallback, so the test does not repeat its
  // number.
  const BISettings defaults;
  EXPECT_EQ(read.uploadMaxBytes, 100u);
  EXPECT_EQ(read.queueMaxRecords, 7u);
  EXPECT_EQ(read.queueMaxBytes, defaults.queueMaxBytes);  // not positive: the default
  EXPECT_EQ(read.savedMaxBytes, 300u);
  EXPECT_EQ(read.maxDistinctMessages, 9u);
  EXPECT_EQ(read.testCopyMaxBytes, 400u);
  EXPECT_DOUBLE_EQ(read.retryInitialSeconds, 0.5);
  EXPECT_DOUBLE_EQ(read.retryMaxSeconds, 0.5);  // never below the first back-off
}

// Over either bound the oldest records go; one summary record at the front counts them, and the
// newest records stay in order.
TEST_F(ErrorMonitorTest, FullQueueDropsTheOldestIntoOneCountedSummary) {
  struct Case {
    const char* settings;
    std::size_t maxRecords;
    std::size_t maxBytes;
  };
  // In each case one bound is tight and the other out of reach: 40 short events come nowhere near
  // 1 << 30 bytes, and cannot reach 500 records.
  for (const Case& c : {Case{"queue_max_records = 10\n", 10, 1u << 30}, Case{"queue_max_bytes = 3000\n", 500, 3000}}) {
    SCOPED_TRACE(c.settings);
    UseSettings(c.settings);
    CSErrorMonitor* monitor = StartMonitor();
    constexpr int kSent = 40;
    for (int i = 0; i < kSent; ++i) {
      monitor->SendBIInfo("game", "", "", "m" + std::to_string(i));
      // Checked after every send, because the bounds must hold throughout and not just at the end.
      EXPECT_LE(monitor->queuedRecordCount(), c.maxRecords);
      EXPECT_LE(monitor->queuedByteCount(), c.maxBytes);
    }
    const std::vector<std::string> records = Records(*monitor);
    ASSERT_GE(records.size(), 2u);
    // Takes off the summary at the front, which queuedRecordCount does not include.
    const std::size_t kept = records.size() - 1;
    EXPECT_EQ(kept, monitor->queuedRecordCount());
    EXPECT_EQ(monitor->droppedRecordCount(), kSent - kept);
    EXPECT_EQ(Member(records[0], "action"), "dropped");
    EXPECT_EQ(Member(records[0], "msg"),
              "[CSErrorLog]" + std::to_string(kSent - kept) + " oldest records dropped: the upload queue was full");
    // With 10 of 40 kept, 30 are dropped and index 1 must be "m30", since 40 - 10 + 1 - 1 = 30.
    // The last one is "m39".
    for (std::size_t i = 1; i < records.size(); ++i)
      EXPECT_EQ(Member(records[i], "msg"), "m" + std::to_string(kSent - kept + i - 1));
    EXPECT_EQ(log.Count("step.enqueue queue full"), 1);  // one line per burst
    // The next case needs a monitor with new settings and counts, and a log without this case's
    // "queue full" line.
    DropMonitor();
    log.Clear();
  }
}

// The per-message counts keep the newest texts: a text pushed out is collected again.
TEST_F(ErrorMonitorTest, MessageCountsAreBounded) {
  UseSettings("max_distinct_messages = 50\n");
  CSErrorMonitor* monitor = StartMonitor();
  for (int i = 0; i < 11; ++i) engine::Log::Error("old failure");
  const std::int32_t before = monitor->pendingItemCount();
  engine::Log::Error("old failure");
  EXPECT_EQ(monitor->pendingItemCount(), before);  // at its eleven copies
  // 500 new texts pass through a table of 50, which pushes "old failure" out together with its
  // count of eleven.
  for (int i = 0; i < 500; ++i) engine::Log::Error("failure " + std::to_string(i));
  EXPECT_EQ(monitor->distinctMessageCount(), 50u);
  const std::size_t records = Records(*monitor).size();
  const std::int32_t pending = monitor->pendingItemCount();
  engine::Log::Error("old failure");
  // Compares collected items, five for a record plus the pending ones, because the new item may
  // complete a batch: 5r + 4 pending becomes 5(r + 1) + 0, still one more.
  EXPECT_EQ(Records(*monitor).size() * 5 + static_cast<std::size_t>(monitor->pendingItemCount()),
            records * 5 + static_cast<std::size_t>(pending) + 1);
}

// Batches completed on a worker thread while the main thread does not step are bounded too;
// the ones dropped reach the summary record.
TEST_F(ErrorMonitorTest, BatchesFromAWorkerThreadAreBoundedUntilTheMainThreadSteps) {
  UseSettings("queue_max_records = 3\n");
  CSErrorMonitor* monitor = StartMonitor();
  std::thread worker([] {
    for (int i = 0; i < 50; ++i) engine::Log::Error("worker failure " + std::to_string(i));  // 10 batches
  });
  worker.join();
  // The worker has finished ten batches, yet no record exists: records are made on the main
  // thread.
  EXPECT_TRUE(monitor->QueuedRequests().empty());  // records wait for the main thread
  Frame();
  const std::vector<std::string> records = Records(*monitor);
  // The summary and the three newest batches. The other seven of the ten were dropped.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(Member(records[0], "msg"), "[CSErrorLog]7 oldest records dropped: the upload queue was full");
  // The last batch holds failures 45 to 49. The item ends in two newlines because it has no stack.
  EXPECT_EQ(Items(Member(records[3], "msg")).back(), "worker failure 49\n\n");
  EXPECT_EQ(monitor->droppedRecordCount(), 7u);
}

}  // namespace
