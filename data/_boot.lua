-- The sample game's first script: the engine runs it after every start and restart. It
-- opens the sample room; the room's start script plays the room's tone, lists what is in
-- it, picks the hero at its place on screen, lets the hero wave and speak a line (shown in
-- the caption) and sends the hero walking along the floor to the door. Once the hero is
-- there and the tone has played, the sample dialog graph runs through its choices; its end
-- ends the game.
dofile("sample_logic.lua")
print("Sample game booted")

-- The sample dialog graph reads: the classes it names are known by name from start-up on.
if Load("sample.dlog") then print("Dialog: sample.dlog") end

-- The door's "Trigger Entered Callback": called with the agent that walked in and the
-- door, once per entry. Entering unlocks the door (sample_logic.lua).
doorEntries = 0
function OnDoorEntered(hero, door)
    doorEntries = doorEntries + 1
    SampleLogicOnDoor()
    print(AgentGetName(hero) .. " entered " .. AgentGetName(door) .. " (" .. doorEntries .. ")")
    local at = AgentGetWorldPos(hero)
    print(string.format("%s at %.2f %.2f %.2f", AgentGetName(hero), at.x, at.y, at.z))
    doorReached = true
    if toneDone then RunSampleDialog() end
end

-- The sample dialog from its start node "Intro", played through its choices: every node
-- begun prints its name and how often it was visited before. The names come from the
-- nodes' ids (a node's name is not kept at run time); "A" and "B" name the choices. At
-- each offer of choices "B" is taken twice, then "A", whose chain ends the dialog; its end
-- quits. Without the dialog graph system there is nothing to wait for.
sampleDialogNames = {}
sampleDialogPicks = {"B", "B", "A"}
local function NameSampleDialogNodes(dlg, names)
    for _, name in ipairs(names) do
        local found = DlgFindNode(dlg, name)
        if found then sampleDialogNames[found["Node ID"]] = name end
    end
end
function RunSampleDialog()
    NameSampleDialogNodes("sample", {"Intro", "NpcIdle", "Memo", "Greeting", "Ask", "Hold", "Pre", "Clear", "End",
                                     "Bye", "Both", "Nod", "Pause", "Count", "Check", "CaseOne", "CaseTwo", "SetKey",
                                     "Seq", "E1", "E2", "E3", "Aside", "Back", "Quit", "Title", "Unused", "A", "B", "C"})
    NameSampleDialogNodes("other", {"Hello"})
    DlgSetCallbackNodeBegin("OnSampleDialogNode", "all")
    DlgAddCallbackChoicesAvailable("OnSampleDialogChoices")
    DlgAddCallbackDialogEnd("OnSampleDialogEnd")
    -- The dialog's first node begins at the manager's next update.
    sampleDialog = DlgRun("sample", "Intro")
    if sampleDialog < 0 then
        EngineQuit()
        return
    end
    print("Speakers: " .. table.concat(DlgGetExchangeNodeSpeakerNames("sample", "Greeting"), ", "))
end
function OnSampleDialogNode(dlg, node, instance, count)
    print("Dialog node: " .. (sampleDialogNames[node] or node) .. " " .. count)
end
-- Lists what is offered, then takes the next pick; the dialog moves on at the next update.
function OnSampleDialogChoices(id)
    local pick = table.remove(sampleDialogPicks, 1)
    local offered = {}
    for _, choice in ipairs(DlgGetChoices(id)) do
        local name = sampleDialogNames[choice["Choice Object ID"]] or choice["Choice Object ID"]
        offered[#offered + 1] = name .. " \"" .. choice["First Line"] .. "\""
        if name == pick then DlgSelectChoice(id, choice["Choice ID"]) end
    end
    print("Choices: " .. table.concat(offered, ", ") .. "; taking " .. tostring(pick))
end
-- The dialog's end is the game's: the game is saved (slot "sample_end" in <User>/), then
-- quits. A quit in the middle of the dialog (the window closed, a signal) ends no dialog,
-- so it saves nothing.
function OnSampleDialogEnd(id)
    print("Dialog ended")
    print("Saved: " .. tostring(SaveGame("sample_end")))
    EngineQuit()
end

-- A line that starts to play shows in the caption: bound to the line, the caption reveals
-- the text as the line plays. A line that ends empties it.
function OnSubtitleCreated(id)
    SubtitleBindDisplayAgent(id, "caption")
    local text = SubtitleGetText(id)
    TextSet("caption", text)
    print("Caption: " .. text)
end
function OnSubtitleDestroyed(id)
    TextSet("caption", "")
end
SubtitleSetCreateCallback("OnSubtitleCreated")
SubtitleSetDestroyCallback("OnSubtitleDestroyed")

-- The start script of SceneOpen("sample_room"): the scene is open and its agents set up.
function sample_room()
    -- The tone plays once; the game quits only after its controller completed.
    local tone = SoundPlay("sample_tone.wav")
    ThreadStart(function()
        ControllerWait(tone)
        print("Tone completed")
        toneDone = true
        if doorReached then RunSampleDialog() end
    end)
    local names = {}
    for _, agent in ipairs(SceneGetAgents("sample_room")) do
        names[#names + 1] = AgentGetName(agent)
    end
    print("Agents: " .. table.concat(names, ", "))
    print("Camera: " .. AgentGetName(SceneGetCamera("sample_room")))
    -- The walkable point nearest a spot off the floor, for someone half a unit wide.
    local onFloor = WalkBoxesPosOnWalkBoxes({x = -1, y = 0, z = -1}, 0.5)
    print(string.format("%.2f %.2f %.2f", onFloor.x, onFloor.y, onFloor.z))
    -- Pointing where the hero stands on screen finds the hero.
    print(AgentGetName(AgentAtLogicalScreenPos(AgentGetLogicalScreenPos("hero"))))
    -- The hero waves (hero_wave.chore) on the way; once the wave has ended, its thread tells
    -- how far the wave's key got.
    ThreadStart(function()
        ChorePlayAndWait("hero_wave")
        print(string.format("Wave: %.2f", AgentGetProperty("hero", "Sample: Wave")))
    end)
    -- The hero greets the room (hero_hello.chore speaks the first line of lines_english.landb).
    ChorePlay("hero_hello")
    -- The hero walks round the floor's inner corner to the door.
    PathAgentTo("hero", AgentGetWorldPos("door"))
    print(string.format("Path: %.2f", PathAgentGetPathDistanceRemaining("hero")))
end

SceneOpen("sample_room")
