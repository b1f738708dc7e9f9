-- The sample game is this one folder: its files become the game data, mounted into the
-- root location so that "_project.lua" and "_boot.lua" are found by name.
local set = CreateSetDescription("Sample")
set.logicalDestination = "<>"
set.enableMode = "constant"
set.priority = 100
RegisterSetDescription(set)

-- The languages the game has, chosen by the language databases ("english.langdb",
-- "german.langdb"): a patch set each. Every text of this game is in the folder above, so
-- they mount nothing.
for _, language in ipairs({ "english", "german" }) do
    local set = CreateSetDescription(language)
    set.localDir = ""
    RegisterSetDescription(set)
end
