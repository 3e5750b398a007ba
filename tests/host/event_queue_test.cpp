// The event queue: only the opening thread fires, in order; freezing holds; stopping
// drops; nothing reaches a target that is gone or an owner that is destroyed.
#include <gtest/gtest.h>

#include <thread>

#include "automation/event_channel.h"
#include "automation/event_queue.h"
#include "event_sink.h"

namespace kd {
namespace {

using test::Fired;
using test::RecordingTarget;
using test::Status;

// An automation object with no methods: the owner whose events the queue carries.
class Owner final : public CCmdTarget {
 public:
  std::size_t MethodCount() const override { return 0; }
  // With a method count of 0 there is no valid index, so a call here is a mistake in the caller
  // and ends the test run at once.
  const automation::MethodInfo& MethodAt(std::size_t) const override { std::abort(); }
  automation::Value InvokeAt(std::size_t, automation::Args&) override { return {}; }
  const Guid& DispatchIid() const override { return iid_; }
  // The queue lives inside its owner and is bound to it, so it is destroyed with the owner; the
  // last test depends on that.
  EventQueue events{*this};

 private:
  Guid iid_{};
};

Event StatusEvent(std::int32_t status) {
  Event event;
  event.kind = EventKind::StatusUpdate;
  event.number = status;
  return event;
}

// gtest builds a new fixture for each test, so queue, target and freeze state start fresh. The
// reference to the queue must be declared after owner, because members are initialised in order.
struct EventQueueTest : ::testing::Test {
  Ref<Owner> owner = MakeRef<Owner>();
  std::shared_ptr<RecordingTarget> target = std::make_shared<RecordingTarget>();
  EventQueue& events = owner->events;

  // Both steps are needed before Append accepts anything: a target to fire at, and leave to
  // accept.
  void Open() {
    events.Attach(target);
    events.Allow();
  }
  // Joining before the return means that all events are in the queue when the test goes on, so no
  // test has to wait. The worker itself does not pump.
  void AppendFromAnotherThread(std::initializer_list<std::int32_t> statuses) {
    std::thread([&] {
      for (std::int32_t s : statuses) EXPECT_TRUE(events.Append(StatusEvent(s)));
    }).join();
  }
};

TEST_F(EventQueueTest, WorkerEventsFireOnTheOpeningThreadInOrderWhenItPumps) {
  Open();
  // The numbers are out of numeric order on purpose: a queue that sorted them would fail the
  // comparison below.
  AppendFromAnotherThread({11, 25, 24, 26, 12});
  EXPECT_TRUE(target->Events().empty()) << "nothing fires before the opening thread pumps";
  platform::PumpEvents();
  EXPECT_EQ(target->Statuses(), (std::vector<std::int32_t>{11, 25, 24, 26, 12}));
  for (const Fired& f : target->Events()) EXPECT_EQ(f.thread, std::this_thread::get_id());
}

TEST_F(EventQueueTest, AnotherThreadNeverFires) {
  Open();
  events.Append(StatusEvent(11));
  std::thread([&] {
    // The wrong thread tries both ways to fire, directly and by pumping. The event must also
    // survive the attempt, as the pump below still delivers it.
    events.Deliver();
    platform::PumpEvents();
  }).join();
  EXPECT_TRUE(target->Events().empty());
  platform::PumpEvents();
  EXPECT_EQ(target->Statuses(), (std::vector<std::int32_t>{11}));
}

TEST_F(EventQueueTest, NothingIsKeptWithoutATargetOrBeforeEventsAreAllowed) {
  events.Attach(nullptr);
  events.Allow();
  EXPECT_FALSE(events.Append(StatusEvent(11))) << "a caller that passed Nothing gets no events";
  events.Attach(target);
  // Allow is still in force from above, so the queue has to be stopped to see a refusal with a
  // target attached.
  events.Stop();
  EXPECT_FALSE(events.Append(StatusEvent(12))) << "not accepting yet";
  events.Allow();
  EXPECT_TRUE(events.Append(StatusEvent(24)));
  platform::PumpEvents();
  EXPECT_EQ(target->Statuses(), (std::vector<std::int32_t>{24}));
}

TEST_F(EventQueueTest, EitherFreezeHoldsAndReleasingTheLastFiresInOrderInsideTheCall) {
  Open();
  struct Step {
    bool property;
    bool container;
  };
  // The same target serves all three steps, hence Forget at the top of each.
  for (const Step step : {Step{true, false}, Step{false, true}, Step{true, true}}) {
    target->Forget();
    events.SetFrozen(step.property);
    events.SetContainerFrozen(step.container);
    EXPECT_TRUE(events.Frozen());
    AppendFromAnotherThread({1, 2, 3});
    platform::PumpEvents();
    EXPECT_TRUE(target->Events().empty()) << "held while frozen";
    if (step.property && step.container) {
      events.SetFrozen(false);
      EXPECT_TRUE(target->Events().empty()) << "the container still holds them";
    }
    events.SetFrozen(false);
    events.SetContainerFrozen(false);
    // There is no pump between the unfreeze and this check, so the events can only have fired
    // inside the call that released the last freeze.
    EXPECT_EQ(target->Statuses(), (std::vector<std::int32_t>{1, 2, 3})) << "fired from inside the unfreeze";
  }
}

TEST_F(EventQueueTest, StopDropsTheQueueAndNothingFiresAfterIt) {
  Open();
  events.SetFrozen(true);
  AppendFromAnotherThread({11, 12});
  events.Stop();
  events.SetFrozen(false);
  platform::PumpEvents();
  EXPECT_TRUE(target->Events().empty());
  EXPECT_FALSE(events.Append(StatusEvent(11)));
  // Allow is enough to start again: Stop keeps the target, unlike Detach.
  events.Allow();
  events.Append(StatusEvent(25));
  platform::PumpEvents();
  EXPECT_EQ(target->Statuses(), (std::vector<std::int32_t>{25})) << "only what came after the new start";
}

TEST_F(EventQueueTest, AHandlerThatCallsBackKeepsTheOrderAndIsNeverEntered) {
  Open();
  // Events 2 and 3 are still waiting when the handler for 1 runs, so each of these three calls has
  // something it could wrongly fire.
  target->OnEvent([&](const Fired& f) {
    if (f.number == 1) {  // the application freezes and unfreezes inside its handler
      events.SetFrozen(true);
      events.SetFrozen(false);
      events.Deliver();
    }
  });
  AppendFromAnotherThread({1, 2, 3});
  platform::PumpEvents();
  EXPECT_EQ(target->Statuses(), (std::vector<std::int32_t>{1, 2, 3}));
  // The order alone would not show a nested firing: the target records an event before it runs the
  // handler, so 2 and 3 fired from inside 1 would still read 1, 2, 3. Only the depth gives it
  // away.
  EXPECT_EQ(target->DeepestNesting(), 1);
}

TEST_F(EventQueueTest, AHandlerThatStopsTheObjectEndsTheFiring) {
  Open();
  // Stop comes while 2 and 3 are queued behind the event being fired, and both must be dropped.
  target->OnEvent([&](const Fired&) { events.Stop(); });
  AppendFromAnotherThread({1, 2, 3});
  platform::PumpEvents();
  EXPECT_EQ(target->Statuses(), (std::vector<std::int32_t>{1}));
}

TEST_F(EventQueueTest, TheResponseComesBackAndRunsTheAnswer) {
  Open();
  // The target writes 12 over the preset 11. It records the event before that, so the last check
  // sees 11 while the answered callback sees 12.
  target->AnswerErrors(12);
  std::int32_t answer = 0;
  bool before = false;
  Event error;
  error.kind = EventKind::Error;
  error.number = 114;
  error.extended = 201;
  error.locus = 1;
  error.reference = 11;
  error.before = [&] { before = true; };
  error.answered = [&](const Event& e) { answer = e.reference; };
  events.Append(std::move(error));
  platform::PumpEvents();
  EXPECT_TRUE(before);
  EXPECT_EQ(answer, 12);
  ASSERT_EQ(target->Events().size(), 1u);
  EXPECT_EQ(target->Events()[0], test::Error(114, 201, 1, 11)) << "the response arrives preset";
}

TEST_F(EventQueueTest, DropTakesOneKindOut) {
  Open();
  // Frozen, so that both events are still in the queue when one kind is dropped.
  events.SetFrozen(true);
  Event done;
  done.kind = EventKind::OutputComplete;
  done.number = 7;
  events.Append(done);
  events.Append(StatusEvent(1001));
  events.Drop(EventKind::OutputComplete);
  events.SetFrozen(false);
  ASSERT_EQ(target->Events().size(), 1u);
  EXPECT_EQ(target->Events()[0], Status(1001));
}

TEST_F(EventQueueTest, DetachLetsTheTargetGoAndStops) {
  Open();
  events.SetFrozen(true);
  events.Append(StatusEvent(11));
  events.Detach();
  EXPECT_EQ(target.use_count(), 1) << "the queue holds no reference any more";
  events.SetFrozen(false);
  platform::PumpEvents();
  EXPECT_TRUE(target->Events().empty());
}

// No fixture here, as it would keep its own reference to an owner until the test ends. The event
// is queued from another thread and the owner goes before anyone pumps; the pump then has to cope
// with whatever is left of it.
TEST(EventQueueOwner, APostToADestroyedOwnerFiresNothing) {
  auto target = std::make_shared<RecordingTarget>();
  {
    Ref<Owner> owner = MakeRef<Owner>();
    owner->events.Attach(target);
    owner->events.Allow();
    std::thread([&] { owner->events.Append(StatusEvent(11)); }).join();
  }
  platform::PumpEvents();
  EXPECT_TRUE(target->Events().empty());
  EXPECT_EQ(target.use_count(), 1);
}

}  // namespace
}  // namespace kd
