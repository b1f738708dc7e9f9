-- The sample game's project script: the engine runs it once the game data is mounted.
print("Sample project loaded")
