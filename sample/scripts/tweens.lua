-- Tweens from a script: a move with its callbacks, a sequence with its timeline order, a killed
-- endless spin, a virtual value, a delayed call, a failing callback that ends only its own
-- tween. Ends with an error naming the first thing that does not hold.
--   vorlan-host --run sample/scripts/tweens.lua
local check, waitFor = Script.Checks("[tween]")

coroutine.yield()
local Ease, LoopType = Engine.Ease, Engine.LoopType
check(Engine.Tweens.defaultEaseType == Ease.OutQuad, "the default ease is out-quad")

local mover = Engine.SceneObject.Create("TweenMover").transform
local moved, updates = false, 0
local move = mover:DOLocalMove(10, 0, 0, 0.2):SetEase(Ease.Linear)
  :OnUpdate(function() updates = updates + 1 end)
  :OnComplete(function() moved = true end)
check(move:IsActive() and move:Duration() > 0.19, "a running move")

local order = {}
local scaler = Engine.SceneObject.Create("TweenScaler").transform
local seq = Engine.Tweens.Sequence()
seq:Append(scaler:DOScale(2, 0.1):OnComplete(function() order[#order + 1] = "scaled" end))
  :AppendCallback(function() order[#order + 1] = "callback" end)
  :AppendInterval(0.05)
  :Append(scaler:DOLocalRotate(0, 0, 90, 0.1, Engine.RotateMode.FastBeyond360))
  :OnComplete(function() order[#order + 1] = "sequence" end)

local spin = Engine.SceneObject.Create("TweenSpinner").transform:DORotateLoop(1):SetId("spin")
local value
Engine.Tweens.Virtual(0, 1, 0.1, function(v) value = v end):SetEase(Ease.Linear)
local delayed = false
Engine.Tweens.DelayedCall(0.05, function() delayed = true end)
local failing = Engine.Tweens.Virtual(0, 1, 1, function() end)
failing:OnUpdate(function() error("expected failure in a tween callback") end)

waitFor(function() return moved and #order == 3 end, 1200, "the move and the sequence")
local x = mover:GetLocalPosition()
check(x == 10, "the move ends at its end value")
check(updates > 0, "the move called its update")
check(order[1] == "scaled" and order[2] == "callback" and order[3] == "sequence", "the sequence's order")
check(not move:IsActive() and not seq:IsActive(), "completed tweens are killed")
check(value == 1 and delayed, "the virtual value and the delayed call")
check(not failing:IsActive(), "a failing callback kills its tween")
check(spin:IsActive(), "the endless spin runs on")
check(Engine.Tweens.Kill("spin") == 1 and not spin:IsActive(), "killed by id")
-- The game's own tweens (the board's fades) may still run beside the script's.
check(not (move:IsActive() or seq:IsActive() or failing:IsActive() or spin:IsActive()),
      "none of the script's tweens is left running")
Engine.Log.Info("[tween] tweens and sequence done")
print("[tween] ok")
