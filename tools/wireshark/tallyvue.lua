-- Wireshark dissector for Tallyvue captures: pcap files of the link type
-- LINKTYPE_USER0 (147), one whole adapter frame per record (README, "The
-- capture file format"). Load it with  tshark -X lua_script:tallyvue.lua
-- or put it into Wireshark's global or personal Lua plugin folder.
--
-- Each record shows the adapter frame (header, length, type, body, check
-- byte, trailer), the bus-data fields and the firmware version text, and a
-- record of the link's events (type E0 with the mark "TVLE") field by field. An MDB
-- message is shown byte by byte with its mode bits, its role, the address
-- of the peripheral that answers and its checksum; where Wireshark has its
-- MDB dissector (4.2 and later) the message is also handed to it, behind
-- the same LINKTYPE_MDB pseudo-header as tallyvue-decode --export-mdb
-- writes, so both decode alike.
--
-- Registering on USER0 replaces Wireshark's "user_dlt" handling of that link
-- type (DLT_USER 0) while the script is loaded.

local tallyvue = Proto("tallyvue", "Tallyvue adapter frame")

local MIN_LENGTH = 8
local BUS_DATA_OVERHEAD = 18 -- header .. mode byte, check byte and trailer
local TYPE_NONE, TYPE_BUS_DATA, TYPE_VERSION, TYPE_UPGRADE = 0x00, 0x02, 0x03, 0x50
local MODE_MDB = 0
-- The records of the link's events (link/linkevent.h): a type the box never
-- sends, the mark, a version and the kind.
local TYPE_LINK_EVENT, LINK_MARK, LINK_VERSION = 0xE0, "TVLE", 1
local LINK_FIELDS = 11 -- offset of the kind's fields

local type_names = {
    [TYPE_NONE] = "Nothing to do",
    [TYPE_BUS_DATA] = "Bus data",
    [TYPE_VERSION] = "Firmware version",
    [TYPE_UPGRADE] = "Upgrade request",
}
local function is_link_event(tvb, size)
    return size >= LINK_FIELDS + 3 and tvb(4, 1):uint() == TYPE_LINK_EVENT
        and tvb(5, 4):string() == LINK_MARK
end

-- Any other type is the box's heartbeat.
local function type_name(t, tvb, size)
    if t == TYPE_LINK_EVENT and is_link_event(tvb, size) then return "Link event" end
    return type_names[t] or "Heartbeat"
end

local link_kind_names = {
    [1] = "Connected", [2] = "Disconnected", [3] = "Bad frame", [4] = "Frame given up", [5] = "Noise",
    [6] = "Port reopened by the watchdog", [7] = "Port lost", [8] = "Port back", [9] = "Mode changed",
    [10] = "Upgrade started", [11] = "Upgrade ended",
}
local LINK_CONNECTED, LINK_BAD_FRAME, LINK_GIVEN_UP, LINK_NOISE = 1, 3, 4, 5
local LINK_WATCHDOG, LINK_LOST, LINK_BACK, LINK_MODE = 6, 7, 8, 9
local LINK_UPGRADE_START, LINK_UPGRADE_END = 10, 11

local mode_names = {
    [0] = "MDB", [1] = "VSI", [2] = "VTS", [3] = "232", [4] = "ISS",
    [5] = "Debug", [6] = "485", [7] = "CAN", [8] = "TTL",
}
local direction_names = {
    [0] = "Controller to peripheral",
    [1] = "Peripheral to controller",
}

-- How the MDB monitor takes a message (mdb/mdb.cpp): by the mode bits
-- of its first and last bytes and, for a lone byte with the mode bit, by
-- whether the byte is a command of a known device.
-- The roles are numbered as Mdb::Role numbers them.
local ROLE_COMMAND, ROLE_UNKNOWN_COMMAND, ROLE_REPLY = 0, 1, 2
local ROLE_PERIPHERAL_ACK, ROLE_PERIPHERAL_NAK, ROLE_PERIPHERAL_OTHER = 3, 4, 5
local ROLE_VMC_ACK, ROLE_VMC_RET, ROLE_VMC_NAK, ROLE_UNKNOWN_DATA = 6, 7, 8, 9
local role_names = {
    [ROLE_COMMAND] = "Controller command",
    [ROLE_UNKNOWN_COMMAND] = "Controller command of no known device",
    [ROLE_REPLY] = "Peripheral reply",
    [ROLE_PERIPHERAL_ACK] = "Peripheral ACK",
    [ROLE_PERIPHERAL_NAK] = "Peripheral NAK",
    [ROLE_PERIPHERAL_OTHER] = "Peripheral lone byte",
    [ROLE_VMC_ACK] = "Controller ACK",
    [ROLE_VMC_RET] = "Controller RET",
    [ROLE_VMC_NAK] = "Controller NAK",
    [ROLE_UNKNOWN_DATA] = "Controller data",
}
local known_commands = {}
for _, range in ipairs({ { 0x08, 0x0D }, { 0x0F, 0x0F }, { 0x10, 0x15 }, { 0x17, 0x17 },
                         { 0x30, 0x37 }, { 0x60, 0x65 }, { 0x67, 0x67 } }) do
    for b = range[1], range[2] do known_commands[b] = true end
end

-- The LINKTYPE_MDB pseudo-header (mdb/mdbexport.h).
local MDB_VERSION, MDB_TO_PERIPHERAL, MDB_TO_CONTROLLER, MDB_ADDRESS_MASK = 0x00, 0xFF, 0xFE, 0xF8

local f = {
    header = ProtoField.uint16("tallyvue.header", "Header", base.HEX),
    length = ProtoField.uint16("tallyvue.length", "Length", base.DEC),
    type = ProtoField.uint8("tallyvue.type", "Type", base.HEX),
    body = ProtoField.bytes("tallyvue.body", "Body"),
    check = ProtoField.uint8("tallyvue.check", "Check byte", base.HEX),
    check_computed = ProtoField.uint8("tallyvue.check.computed", "Computed check byte", base.HEX),
    trailer = ProtoField.uint16("tallyvue.trailer", "Trailer", base.HEX),
    start_tick = ProtoField.uint32("tallyvue.start_tick", "Start tick", base.DEC),
    end_tick = ProtoField.uint32("tallyvue.end_tick", "End tick", base.DEC),
    direction = ProtoField.uint8("tallyvue.direction", "Direction", base.DEC, direction_names),
    mode = ProtoField.uint8("tallyvue.mode", "Mode", base.DEC, mode_names),
    mode_name = ProtoField.string("tallyvue.mode.name", "Mode name"),
    payload = ProtoField.bytes("tallyvue.payload", "Payload"),
    version_length = ProtoField.int8("tallyvue.version.length", "Version text length", base.DEC),
    version = ProtoField.string("tallyvue.version", "Firmware version"),
    link_version = ProtoField.uint8("tallyvue.link.version", "Link event record version", base.DEC),
    link_kind = ProtoField.uint8("tallyvue.link.kind", "Link event", base.DEC, link_kind_names),
    link_mode = ProtoField.uint8("tallyvue.link.mode", "Mode told to the box", base.DEC, mode_names),
    link_baud = ProtoField.uint8("tallyvue.link.baud", "Baud index told to the box", base.DEC),
    link_text = ProtoField.string("tallyvue.link.text", "Text"),
    link_trailer = ProtoField.bool("tallyvue.link.bad_trailer", "The trailer was wrong (not the check byte)"),
    link_length = ProtoField.uint16("tallyvue.link.length", "Length of the bad frame", base.DEC),
    link_bytes = ProtoField.bytes("tallyvue.link.bytes", "Bytes of the bad frame (the first 4096)"),
    link_count = ProtoField.uint32("tallyvue.link.count", "Count", base.DEC),
    link_claimed = ProtoField.uint16("tallyvue.link.claimed", "Length its header claimed", base.DEC),
    link_ok = ProtoField.bool("tallyvue.link.ok", "Succeeded"),
    mdb = ProtoField.bytes("tallyvue.mdb", "MDB message"),
    mdb_byte = ProtoField.uint8("tallyvue.mdb.byte", "Bus byte", base.HEX),
    mdb_mode_bit = ProtoField.uint8("tallyvue.mdb.mode_bit", "Mode bit", base.DEC),
    mdb_data = ProtoField.bytes("tallyvue.mdb.data", "Data bytes"),
    mdb_record = ProtoField.bytes("tallyvue.mdb.record", "As LINKTYPE_MDB (pseudo-header and data)"),
    mdb_role = ProtoField.uint8("tallyvue.mdb.role", "Role", base.DEC, role_names),
    mdb_address = ProtoField.uint8("tallyvue.mdb.address", "Peripheral answering", base.HEX),
    mdb_checksum = ProtoField.uint8("tallyvue.mdb.checksum", "Checksum", base.HEX),
    mdb_checksum_computed = ProtoField.uint8("tallyvue.mdb.checksum.computed", "Computed checksum", base.HEX),
}
tallyvue.fields = f

local e = {
    short = ProtoExpert.new("tallyvue.short", "Record shorter than an adapter frame",
        expert.group.MALFORMED, expert.severity.ERROR),
    header = ProtoExpert.new("tallyvue.header.bad", "Header is not A5 5A",
        expert.group.MALFORMED, expert.severity.ERROR),
    length = ProtoExpert.new("tallyvue.length.bad", "Length field differs from the record's length",
        expert.group.MALFORMED, expert.severity.ERROR),
    check = ProtoExpert.new("tallyvue.check.bad", "Check byte wrong",
        expert.group.CHECKSUM, expert.severity.ERROR),
    trailer = ProtoExpert.new("tallyvue.trailer.bad", "Trailer is not 0D 0A",
        expert.group.MALFORMED, expert.severity.WARN),
    bus_data = ProtoExpert.new("tallyvue.bus_data.short", "Bus-data frame too short for its fields",
        expert.group.MALFORMED, expert.severity.ERROR),
    skipped = ProtoExpert.new("tallyvue.skipped", "Tallyvue skips this record: not one whole frame with a matching check byte",
        expert.group.MALFORMED, expert.severity.NOTE),
    mdb_checksum = ProtoExpert.new("tallyvue.mdb.checksum.bad", "MDB checksum wrong",
        expert.group.CHECKSUM, expert.severity.WARN),
    link_fault = ProtoExpert.new("tallyvue.link.fault", "The link to the box lost data",
        expert.group.SEQUENCE, expert.severity.WARN),
    link_short = ProtoExpert.new("tallyvue.link.short", "Link event record too short for its kind",
        expert.group.MALFORMED, expert.severity.ERROR),
}
tallyvue.experts = { e.short, e.header, e.length, e.check, e.trailer, e.bus_data, e.skipped, e.mdb_checksum,
                     e.link_fault, e.link_short }

-- Wireshark's own MDB dissector, from 4.2 on.
local mdb_dissector
do
    local ok, dissector = pcall(Dissector.get, "mdb")
    if ok then mdb_dissector = dissector end
end

-- The address of the peripheral that answers, carried from command to
-- command in record order as the export carries it. Each frame keeps what it
-- got on the first pass, so that dissecting it again (a click, tshark -2)
-- gives the same; init() runs for every file opened.
local answering = 0
local answering_of_frame = {}
function tallyvue.init()
    answering = 0
    answering_of_frame = {}
end

-- Lua 5.2 (Wireshark 4.0) has no bitwise operators but Wireshark's bit
-- library; Lua 5.3 and later have the operators, and the library may be gone.
local bxor = bit and bit.bxor or load("return function(a, b) return a ~ b end")()

local function xor_check(tvb, from, to)
    local x = 0
    for i = from, to do x = bxor(x, tvb(i, 1):uint()) end
    return x
end

local function mdb_role(data, modes)
    local n = #data
    if modes[1] == 1 then
        if known_commands[data[1]] then return ROLE_COMMAND end
        if n > 1 then return ROLE_UNKNOWN_COMMAND end
        if data[1] == 0x00 then return ROLE_PERIPHERAL_ACK end
        if data[1] == 0xFF then return ROLE_PERIPHERAL_NAK end
        return ROLE_PERIPHERAL_OTHER
    end
    if modes[n] == 1 then return ROLE_REPLY end
    if n == 1 then
        if data[1] == 0x00 then return ROLE_VMC_ACK end
        if data[1] == 0xAA then return ROLE_VMC_RET end
        if data[1] == 0xFF then return ROLE_VMC_NAK end
    end
    return ROLE_UNKNOWN_DATA
end

local function from_peripheral(role)
    return role == ROLE_REPLY or role == ROLE_PERIPHERAL_ACK or role == ROLE_PERIPHERAL_NAK
        or role == ROLE_PERIPHERAL_OTHER
end

-- The answering address this frame's message goes with; only frames that
-- Tallyvue itself takes in (taken) move it on.
local function answering_for(pinfo, role, command, taken)
    if pinfo.visited then
        return answering_of_frame[pinfo.number] or 0
    end
    if taken and (role == ROLE_COMMAND or role == ROLE_UNKNOWN_COMMAND) then
        answering = command - command % (0x100 - MDB_ADDRESS_MASK) -- command & F8
    end
    answering_of_frame[pinfo.number] = answering
    return answering
end

local function hex_bytes(data, modes)
    local parts = {}
    for i = 1, #data do
        parts[i] = string.format("%02X%s", data[i], modes[i] == 1 and "*" or "")
    end
    return table.concat(parts, " ")
end

-- The message as LINKTYPE_MDB carries it: pseudo-header, then the data
-- bytes, in a buffer of its own (a tab "MDB message" in Wireshark). Returns
-- it and the length of its pseudo-header.
local function mdb_record(role, address, data)
    local header = { MDB_VERSION, MDB_TO_PERIPHERAL }
    if from_peripheral(role) then header = { MDB_VERSION, MDB_TO_CONTROLLER, address } end
    local bytes = ByteArray.new()
    bytes:set_size(#header + #data)
    for i, b in ipairs(header) do bytes:set_index(i - 1, b) end
    for i, b in ipairs(data) do bytes:set_index(#header + i - 1, b) end
    return bytes:tvb("MDB message"), #header
end

-- Commands and replies end in their checksum (checked as the monitor checks
-- them: a command of one byte has none and fails).
local function add_mdb_checksum(item, payload, role, data)
    if role ~= ROLE_COMMAND and role ~= ROLE_REPLY then return end
    local n = #data
    local sum = 0
    for i = 1, n - 1 do sum = (sum + data[i]) % 256 end
    local sum_item = item:add(f.mdb_checksum, payload(2 * (n - 1), 1))
    if n < 2 then
        sum_item:add_proto_expert_info(e.mdb_checksum, "MDB checksum missing: a message of one byte")
    elseif sum ~= data[n] then
        sum_item:add(f.mdb_checksum_computed, sum):set_generated()
        sum_item:add_proto_expert_info(e.mdb_checksum,
            string.format("MDB checksum wrong: %02X, the bytes before it sum to %02X", data[n], sum))
    end
end

-- The bus bytes of an MDB payload: each as its value and its mode bit (an
-- odd last byte has no mode byte and counts as mode 0).
local function add_mdb_bytes(item, payload)
    local plen = payload:len()
    local data, modes = {}, {}
    for i = 0, plen - 1, 2 do
        local k = #data + 1
        data[k] = payload(i, 1):uint()
        modes[k] = i + 1 < plen and payload(i + 1, 1):uint() or 0
        local byte_item = item:add(f.mdb_byte, payload(i, math.min(2, plen - i)), data[k])
        byte_item:append_text(modes[k] == 1 and " (mode bit set)" or "")
        if i + 1 < plen then byte_item:add(f.mdb_mode_bit, payload(i + 1, 1)) end
    end
    return data, modes
end

local function dissect_mdb(payload, pinfo, root, tree, taken)
    local item = tree:add(f.mdb, payload())
    local data, modes = add_mdb_bytes(item, payload)
    local role = mdb_role(data, modes)
    item:set_text("MDB message: " .. hex_bytes(data, modes))
    local address = answering_for(pinfo, role, data[1], taken)
    local message, header_length = mdb_record(role, address, data)

    item:add(f.mdb_data, message(header_length, #data))
    item:add(f.mdb_record, message()):set_generated()
    item:add(f.mdb_role, role):set_generated()
    if from_peripheral(role) then
        item:add(f.mdb_address, address):set_generated()
    end
    add_mdb_checksum(item, payload, role, data)
    pinfo.cols.info:set(string.format("MDB %s: %s", role_names[role], hex_bytes(data, modes)))
    if mdb_dissector and taken then
        mdb_dissector:call(message, pinfo, root) -- a layer of its own, after this one
    end
end

local function dissect_bus_data(tvb, pinfo, root, tree, size, taken)
    if size < BUS_DATA_OVERHEAD then
        tree:add_proto_expert_info(e.bus_data)
        return
    end
    tree:add(f.start_tick, tvb(5, 4))
    tree:add(f.end_tick, tvb(9, 4))
    tree:add(f.direction, tvb(13, 1))
    local mode = tvb(14, 1):uint()
    tree:add(f.mode, tvb(14, 1))
    tree:add(f.mode_name, tvb(14, 1), mode_names[mode] or string.format("unknown (%d)", mode))
    local plen = size - BUS_DATA_OVERHEAD
    if plen == 0 then
        pinfo.cols.info:set(string.format("Bus data %s, no bytes", mode_names[mode] or mode))
        return
    end
    local payload = tvb(15, plen)
    tree:add(f.payload, payload)
    if mode == MODE_MDB then
        dissect_mdb(payload:tvb(), pinfo, root, tree, taken)
    else
        pinfo.cols.info:set(string.format("Bus data %s %s: %s", mode_names[mode] or mode,
            tvb(13, 1):uint() == 0 and "controller" or "peripheral", tostring(payload:bytes())))
    end
end

local function dissect_version(tvb, pinfo, tree, size)
    -- Byte 5, read signed, counts the characters from byte 6; the text is
    -- clipped to what the frame holds before its check byte.
    if size < 9 then return end
    local count = tvb(5, 1):int()
    tree:add(f.version_length, tvb(5, 1))
    local n = math.max(0, math.min(count, size - 9))
    local text = n > 0 and tvb(6, n):string(ENC_ISO_8859_1) or ""
    tree:add(f.version, n > 0 and tvb(6, n) or tvb(5, 0), text)
    pinfo.cols.info:set("Firmware version " .. text)
end

-- The fields of each kind, as LinkEventRecord writes them; the end is the
-- offset of the check byte.
local function dissect_link_fields(tvb, tree, kind, at, last)
    local function need(n)
        if last - at >= n then return true end
        tree:add_proto_expert_info(e.link_short)
        return false
    end
    local function text()
        if last > at then tree:add(f.link_text, tvb(at, last - at), tvb(at, last - at):string(ENC_UTF_8)) end
    end
    if kind == LINK_CONNECTED or kind == LINK_BACK or kind == LINK_MODE then
        if not need(2) then return end
        tree:add(f.link_mode, tvb(at, 1))
        tree:add(f.link_baud, tvb(at + 1, 1))
        at = at + 2
        if kind == LINK_CONNECTED then text() end
    elseif kind == LINK_BAD_FRAME then
        if not need(3) then return end
        tree:add(f.link_trailer, tvb(at, 1), tvb(at, 1):uint() % 2 == 1)
        tree:add(f.link_length, tvb(at + 1, 2))
        if last > at + 3 then tree:add(f.link_bytes, tvb(at + 3, last - at - 3)) end
        tree:add_proto_expert_info(e.link_fault)
    elseif kind == LINK_GIVEN_UP then
        if not need(4) then return end
        tree:add(f.link_count, tvb(at, 2))
        tree:add(f.link_claimed, tvb(at + 2, 2))
        tree:add_proto_expert_info(e.link_fault)
    elseif kind == LINK_NOISE then
        if not need(4) then return end
        tree:add(f.link_count, tvb(at, 4))
    elseif kind == LINK_WATCHDOG or kind == LINK_UPGRADE_END then
        if not need(kind == LINK_WATCHDOG and 5 or 1) then return end
        tree:add(f.link_ok, tvb(at, 1), tvb(at, 1):uint() ~= 0)
        if kind == LINK_WATCHDOG then tree:add(f.link_count, tvb(at + 1, 4)) else at = at + 1; text() end
    elseif kind == LINK_LOST or kind == LINK_UPGRADE_START then
        text()
        if kind == LINK_LOST then tree:add_proto_expert_info(e.link_fault) end
    end
end

local function dissect_link_event(tvb, pinfo, tree, size)
    local version = tvb(9, 1):uint()
    tree:add(f.link_version, tvb(9, 1))
    local kind = tvb(10, 1):uint()
    tree:add(f.link_kind, tvb(10, 1))
    local name = link_kind_names[kind] or string.format("kind %d", kind)
    pinfo.cols.info:set("Link event: " .. name)
    if version == LINK_VERSION then dissect_link_fields(tvb, tree, kind, LINK_FIELDS, size - 3) end
end

function tallyvue.dissector(tvb, pinfo, root)
    pinfo.cols.protocol:set("Tallyvue")
    local size = tvb:len()
    local tree = root:add(tallyvue, tvb(0, size))
    if size < MIN_LENGTH then
        tree:add_proto_expert_info(e.short)
        pinfo.cols.info:set("Record shorter than an adapter frame")
        return size
    end
    local header_item = tree:add(f.header, tvb(0, 2))
    local header_ok = tvb(0, 2):uint() == 0xA55A
    if not header_ok then header_item:add_proto_expert_info(e.header) end
    local length_item = tree:add(f.length, tvb(2, 2))
    local length_ok = tvb(2, 2):uint() == size
    if not length_ok then length_item:add_proto_expert_info(e.length) end
    local frame_type = tvb(4, 1):uint()
    local name = type_name(frame_type, tvb, size)
    tree:add(f.type, tvb(4, 1)):append_text(" (" .. name .. ")")
    tree:append_text(", " .. name)
    pinfo.cols.info:set(name)

    local check = tvb(size - 3, 1):uint()
    local computed = xor_check(tvb, 2, size - 4)
    local check_item = tree:add(f.check, tvb(size - 3, 1))
    if check ~= computed then
        tree:add(f.check_computed, computed):set_generated()
        check_item:add_proto_expert_info(e.check,
            string.format("Check byte wrong: %02X, the XOR of the bytes from offset 2 is %02X", check, computed))
    end
    local trailer_item = tree:add(f.trailer, tvb(size - 2, 2))
    local trailer_ok = tvb(size - 2, 2):uint() == 0x0D0A
    if not trailer_ok then trailer_item:add_proto_expert_info(e.trailer) end

    -- As the capture reader: a record that is not one whole frame with a
    -- matching check byte and the trailer is skipped.
    local taken = header_ok and length_ok and check == computed and trailer_ok
    if not taken then tree:add_proto_expert_info(e.skipped) end

    if frame_type == TYPE_BUS_DATA then
        dissect_bus_data(tvb, pinfo, root, tree, size, taken)
    elseif frame_type == TYPE_VERSION then
        dissect_version(tvb, pinfo, tree, size)
    elseif taken and name == "Link event" then
        dissect_link_event(tvb, pinfo, tree, size)
    elseif size > MIN_LENGTH then
        tree:add(f.body, tvb(5, size - MIN_LENGTH))
    end
    return size
end

-- WTAP_ENCAP_USER0, Wireshark's number for LINKTYPE_USER0.
local user0 = (wtap_encaps and wtap_encaps.USER0) or 45
DissectorTable.get("wtap_encap"):add(user0, tallyvue)
