-- Loaded into standalone mpv by run.sh: prints the time from process start to the first frame
-- shown, and the dropped-frame counts when playback ends.
local function ms_since_start()
  local f = io.open("/proc/self/stat"); local stat = f:read("*l"); f:close()
  local rest = stat:sub(stat:find(")", 1, true) + 2)
  local i, start = 3, nil
  for field in rest:gmatch("%S+") do
    if i == 22 then start = tonumber(field) end
    i = i + 1
  end
  local u = io.open("/proc/uptime"); local up = tonumber(u:read("*n")); u:close()
  return (up - start / 100) * 1000
end
local shown = false
mp.register_event("playback-restart", function()
  if not shown then shown = true; print(string.format("first_frame_ms=%.0f", ms_since_start())) end
end)
mp.register_event("shutdown", function()
  local d = (mp.get_property_number("frame-drop-count") or 0) + (mp.get_property_number("vo-drop-frame-count") or 0)
  print("dropped_frames=" .. d)
end)
