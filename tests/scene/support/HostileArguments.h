#pragma once
// A Lua expression that calls each named function with hostile values (nil, booleans,
// odd numbers, strings, tables that are no proxies or vectors, a function, a thread) in
// every position up to four, alone and beside the agents "a" and "b", each call under
// pcall; it gives the errors raised, "; "-separated, or "" when none raised one.
#include <string>

namespace scenetest {

// functions: a Lua list of names, e.g. "'AgentAttach', 'AgentDetach'".
inline std::string HostileCallFailures(const std::string& functions) {
    return "(function()\n"
           "  local functions = {" +
           functions +
           "}\n"
           "  local values = {[1] = nil, [2] = false, [3] = true, [4] = 0, [5] = -1, [6] = 1e30, [7] = 0/0,\n"
           "    [8] = '', [9] = 'nobody', [10] = {}, [11] = {x = 'a', y = {}}, [12] = function() end,\n"
           "    [13] = coroutine.create(function() end), [14] = 'a', [15] = 1/0,\n"
           "    [16] = {x = 1e30, y = -1e30}, [17] = {x = 0/0, y = 1/0}}\n"
           "  local failures = {}\n"
           "  for _, name in ipairs(functions) do\n"
           "    for i = 1, 17 do\n"
           "      local v = values[i]\n"
           "      local shapes = {{v}, {v, v}, {'a', v}, {v, 'a'}, {v, v, v}, {'a', 'b', v}, {'a', 'b', v, v}}\n"
           "      for _, args in ipairs(shapes) do\n"
           "        local ok, e = pcall(_G[name], unpack(args, 1, 4))\n"
           "        if not ok then failures[#failures + 1] = name .. ': ' .. tostring(e) end\n"
           "      end\n"
           "    end\n"
           "  end\n"
           "  return table.concat(failures, '; ')\n"
           "end)()";
}

} // namespace scenetest
