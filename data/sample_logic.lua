-- The sample game's door logic. Entering the door unlocks it; the rule set "sample.rules"
-- then opens the door and counts the visit, once (its rule switches itself off).
function SampleLogicOnDoor()
    PropertySet(GameLogicGet(), "door_unlocked", true)
    RulesExecute("sample")
end
