-- A driving script touching each engine kind family added for scripts: buttons, toggles in a
-- group, event execution, an input field, a drop-down, sprite renderers in a sorting group with
-- a material and a texture, an animator, a particle system and its shape module, system
-- information, the maths functions, a stopwatch, URIs, and the file, directory and path
-- utilities confined to the app's directories. It ends with an error naming the first thing
-- that does not hold.
--   vorlan-host --run sample/scripts/engine_kinds_tour.lua
local check, waitFor = Script.Checks("[sweep]")

coroutine.yield()

local root = Engine.SceneObject.Create("SweepCanvas")
Engine.RectTransform.Add(root)
Engine.Canvas.Add(root)
local function child(name)
  local o = Engine.SceneObject.Create(name)
  Engine.RectTransform.Add(o)
  o.transform.parent = root.transform
  return o
end

-- A button whose click reaches Lua, then stops reaching it once the listener is removed.
local button = Engine.Button.Add(child("Ok"))
local clicks = 0
local id = button:AddClickListener(function() clicks = clicks + 1 end)
check(button:Click() and clicks == 1, "the button's click reached Lua")
local data = Engine.PointerEventData()
local Kind = Engine.ExecuteEvents.Kind
local label = child("Label")
label.transform.parent = button.transform
check(Engine.ExecuteEvents.ExecuteHierarchy(label, data, Kind.PointerClick) == button.sceneObject and clicks == 2,
      "an executed click finds the button above its label")
check(not Engine.ExecuteEvents.CanHandleEvent(label, Kind.PointerClick), "the label has no click handler")
button:RemoveClickListener(id)
button.interactable = false
check(not button:Click() and clicks == 2, "a button that is not interactable ignores clicks")

-- Three toggles in a group: turning one on turns the others off.
local group = Engine.ToggleGroup.Add(child("Group"))
local toggles, seen = {}, {}
for i = 1, 3 do
  local t = Engine.Toggle.Add(child("Toggle" .. i))
  t.group = group
  t:AddValueChangedListener(function(on) seen[#seen + 1] = i .. (on and "+" or "-") end)
  toggles[i] = t
end
toggles[1].isOn = true
toggles[3]:Click()
check(not toggles[1].isOn and toggles[3].isOn and group:ActiveToggle() == toggles[3], "one toggle of the group is on")
check(table.concat(seen, " ") == "1+ 1- 3+", "toggle changes in order: " .. table.concat(seen, " "))

-- An input field with a limit of five characters shown by a text.
local fieldObject = child("Name")
local field = Engine.InputField.Add(fieldObject)
field.textComponent = Engine.Text.Add(fieldObject)
field.characterLimit = 5
local submitted
field:AddSubmitListener(function(text) submitted = text end)
field.text = "Ada Lovelace"
field:Backspace()
field:InsertText("é!")
field:Submit()
check(field.text == "Ada é" and submitted == "Ada é" and field.textComponent.text == "Ada é",
      "the field keeps five characters, got " .. field.text)

-- A drop-down whose caption follows its value.
local dropObject = child("Quality")
local drop = Engine.Dropdown.Add(dropObject)
drop.captionText = Engine.Text.Add(dropObject)
drop:AddOptions({"low", "mid", "high"})
local chosen
drop:AddValueChangedListener(function(v) chosen = v end)
drop.value = 9
check(drop.value == 2 and chosen == 2 and drop.captionText.text == "high", "the drop-down clamps and shows its choice")

-- Renderers, an animator and a particle system on scene objects.
local spriteObject = Engine.SceneObject.Create("Sprite")
local sr = Engine.SpriteRenderer.Add(spriteObject)
sr.sortingOrder = 3
sr.maskInteraction = Engine.SpriteMaskInteraction.VisibleInsideMask
check(sr.sortingOrder == 3 and sr.sprite == nil and sr.maskInteraction == 1, "the sprite renderer's fields")
check(Engine.Renderer.Get(spriteObject) == sr, "a sprite renderer is a renderer")
local texture = Engine.Texture2D.Create(4, 2)
texture:SetPixel(3, 1, 10, 20, 300, 255)
local material = Engine.Material.Create("Sprites/Default")
material.mainTexture = texture
material:SetFloat("_Cutoff", 0.25)
material:EnableKeyword("GRAY")
sr.sharedMaterial = material
local _, _, blue = sr.sharedMaterial.mainTexture:GetPixel(3, 1)
check(blue == 255 and sr.sharedMaterial:GetFloat("_Cutoff") == 0.25 and sr.sharedMaterial:IsKeywordEnabled("GRAY"),
      "the renderer shares the material and its texture")
check(Engine.Texture2D.Create(0, 5) == nil, "a texture needs a size")
local sortingGroup = Engine.SortingGroup.Add(Engine.SceneObject.Create("Layer"))
sortingGroup.sortingOrder = 7
spriteObject.transform.parent = sortingGroup.transform
check(Engine.SortingGroup.Get(sortingGroup.sceneObject).sortingOrder == 7, "a sorting group above the sprite")
local animator = Engine.Animator.Add(Engine.SceneObject.Create("Animated"))
check(animator.currentState == "" and not animator:Play("Idle"), "an animator without a controller plays nothing")

local particles = Engine.ParticleSystem.Add(Engine.SceneObject.Create("Sparks"))
local shape = particles.shape
shape.shapeType = Engine.ParticleSystemShapeType.Circle
shape.radius = 2
particles.rateOverTime = 0
particles:Play()
particles:Emit(7)
check(particles.shape.radius == 2 and particles.shape.shapeType == 10, "the shape module writes through")
check(particles.isPlaying and particles.particleCount == 7, "seven particles emitted, got " .. particles.particleCount)
particles:Stop()
particles:Clear()
waitFor(function() return particles.particleCount == 0 end, 10, "the particles to clear")

-- System information and the maths functions.
check(Engine.SystemInfo.processorCount >= 1, "the processor count")
check(Engine.Mathf.Clamp(5, 0, 3) == 3 and Engine.Mathf.Lerp(0, 10, 2) == 10 and Engine.Mathf.Round(2.5) == 2,
      "clamp, lerp and round")
check(Engine.Mathf.Approximately(Engine.Mathf.Sin(Engine.Mathf.PI / 2), 1), "sin of a right angle")
check(Engine.Mathf.DeltaAngle(350, 10) == 20, "the shorter way round")

-- A stopwatch over a few frames.
local watch = Engine.Stopwatch.StartNew()
for _ = 1, 3 do coroutine.yield() end
watch:Stop()
local elapsed = watch.elapsedSeconds
check(not watch.isRunning and elapsed > 0, "the stopwatch measured the frames")
check(watch.elapsedSeconds == elapsed, "a stopped stopwatch stands still")

-- URIs.
local uri = Engine.Uri.Parse("https://cdn.example.org:8443/pack/a.bin?v=2#x")
check(uri.host == "cdn.example.org" and uri.port == 8443 and uri.pathAndQuery == "/pack/a.bin?v=2", "the URI's parts")
check(Engine.Uri.Parse("not a uri") == nil, "a text without a scheme is no URI")
check(Engine.Uri.UnescapeDataString(Engine.Uri.EscapeDataString("a b&c")) == "a b&c", "escaping round trip")

-- Files inside the data directory; paths leaving it are refused.
local File, Directory, Path = Engine.IO.File, Engine.IO.Directory, Engine.IO.Path
check(Directory.CreateDirectory("sweep"), "a directory in the data directory")
local file = Path.Combine("sweep", "notes.txt")
check(File.WriteAllText(file, "kept") and File.ReadAllText(file) == "kept", "a file written and read back")
check(#Directory.GetFiles("sweep") == 1 and Path.GetExtension(file) == ".txt", "the directory lists the file")
check(not File.WriteAllText("../escape.txt", "x") and File.ReadAllText("/etc/hostname") == nil,
      "paths outside the app's directories are refused")
check(Directory.Delete("sweep") and not File.Exists(file), "the directory is gone")

Engine.Log.Info("[sweep] engine kinds tour done")
print("[sweep] ok")
