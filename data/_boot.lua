-- The sample game's first script: the engine runs it after every start and restart.
dofile("sample_logic.lua")
print("Sample game booted")
EngineQuit()
