-- The sample game's first script: the engine runs it after every start and restart.
print("Sample game booted")
EngineQuit()
