-- The sample game is this one folder: its files become the game data, mounted into the
-- root location so that "_project.lua" and "_boot.lua" are found by name.
local set = CreateSetDescription("Sample")
set.logicalDestination = "<>"
set.enableMode = "constant"
set.priority = 100
RegisterSetDescription(set)
