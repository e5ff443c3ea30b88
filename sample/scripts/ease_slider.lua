-- The eased progress bar from a script: a slider with an EaseSlider climbs towards its target
-- by at most 1 / m_minDuration / 30 a frame, drops to a lower target in one frame and reports
-- each frame that starts at the target. Ends with an error naming the first thing that does
-- not hold.
--   vorlan-host --run sample/scripts/ease_slider.lua
local check, waitFor = Script.Checks("[ease]")

coroutine.yield()
local bar = Engine.SceneObject.Create("EaseBar")
Engine.RectTransform.Add(bar)
local slider = Engine.Slider.Add(bar)
local ease = EaseSlider.Add(bar)
check(ease.slider == slider, "the bar drives the slider on its own object")
check(ease.m_minDuration == 2, "a full bar takes two seconds at 30 frames per second")

ease.m_minDuration = 0.5  -- steps of 1/15
local settled = {}
ease:SetConsistencyCallback(function(value) settled[#settled + 1] = value end)
ease:SetValue(1.5)
check(ease:GetValue() == 1, "the target is clamped to 1")
coroutine.yield()
coroutine.yield()
local shown = ease:GetValueForDisplay()
check(shown > 0 and shown < 0.2, ("two frames climb two steps, got %s"):format(shown))
check(math.abs(slider.value - shown) < 1e-6, "the slider shows the eased value")
waitFor(function() return #settled > 0 end, 60, "the bar reaching its target")
check(ease:GetValueForDisplay() == 1 and settled[1] == 1, "the callback gets the target")

ease:SetValue(0.25)
coroutine.yield()
check(ease:GetValueForDisplay() == 0.25, "a lower target is shown on the next frame")
ease:SetConsistencyCallback(nil)
Engine.Log.Info("[ease] eased bar done")
print("[ease] ok")
