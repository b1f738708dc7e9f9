-- The sample game's first script: the engine runs it after every start and restart. It
-- opens the sample room; the room's start script lists what is in it and quits.
print("Sample game booted")

-- The start script of SceneOpen("sample_room"): the scene is open and its agents set up.
function sample_room()
    local names = {}
    for _, agent in ipairs(SceneGetAgents("sample_room")) do
        names[#names + 1] = AgentGetName(agent)
    end
    print("Agents: " .. table.concat(names, ", "))
    print("Camera: " .. AgentGetName(SceneGetCamera("sample_room")))
    EngineQuit()
end

SceneOpen("sample_room")
