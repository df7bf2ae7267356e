#!/usr/bin/env python3
"""One of our songs as a Hydrogen song, for Hydrogen to play beside us in
bench/hydrogen_gaps.sh: the same drum in every step, a step a tick of the
PC's timer (18.2 steps a second, our fastest tempo), in song mode, looped,
on a recorded kit from hydrogen-drumkits.

    python3 bench/hydrogen_song.py SONG.txt KIT_DIR OUT.h2song

SONG.txt is a song of ours (instrument numbers, -1 at the end: 0 rest,
1 kick, 2 snare, 3 closed hat, 4 open hat, 5 crash, 6-8 toms, 9 any drum);
KIT_DIR a Hydrogen drumkit folder (its drumkit.xml). Its instruments go
into the song whole, their sample files by full path.
"""
import re
import sys

STEPS_A_SECOND = 1193182 / 65536.0
STEPS_A_PATTERN = 16
TICKS_A_STEP = 12  # Hydrogen's 48 ticks a quarter note: a step is a sixteenth

# Our drums by the words their names hold in a kit, first match wins.
DRUMS = {
    1: ["kick"],
    2: ["snare"],
    3: ["hat closed", "closed hat", "closed"],
    4: ["hat open", "open hat", "open"],
    5: ["crash"],
    6: ["tom 1", "tom hi", "high tom", "tom1"],
    7: ["tom 2", "tom mid", "mid tom", "tom2"],
    8: ["floor", "tom low", "low tom", "tom3"],
}


def read_song(path):
    steps = []
    for word in re.split(r"[\s,]+", open(path).read()):
        if not word:
            continue
        value = int(word)
        if value < 0:
            break
        steps.append(value)
    return steps


def kit_instruments(kit):
    text = open(kit + "/drumkit.xml", encoding="utf-8").read()
    body = re.search(r"<instrumentList>(.*)</instrumentList>", text, re.S).group(1)
    instruments = re.findall(r"<instrument>.*?</instrument>", body, re.S)
    names = [re.search(r"<name>(.*?)</name>", i, re.S).group(1) for i in instruments]
    ids = [re.search(r"<id>(.*?)</id>", i, re.S).group(1) for i in instruments]
    kit_name = re.search(r"<name>(.*?)</name>", text, re.S).group(1)
    whole = []
    for instrument in instruments:
        if "<instrumentComponent>" not in instrument:
            # An older kit's layers, in the one component newer songs hold them in.
            layers = "".join(re.findall(r"\s*<layer>.*?</layer>", instrument, re.S))
            instrument = re.sub(r"\s*<layer>.*?</layer>", "", instrument, flags=re.S).replace(
                "</instrument>", "   <instrumentComponent>\n    <component_id>0</component_id>\n    <gain>1</gain>"
                + layers + "\n   </instrumentComponent>\n  </instrument>")
        whole.append(instrument.replace("<name>", "<drumkit>%s</drumkit>\n   <drumkitLookup>2</drumkitLookup>\n   <name>" % kit_name, 1))
    return ids, names, whole


def instrument_for(names, ids):
    chosen = {}
    for drum, words in DRUMS.items():
        for word in words:
            found = [i for i, n in enumerate(names) if word in n.lower()]
            if found:
                chosen[drum] = ids[found[0]]
                break
        if drum not in chosen:
            sys.exit("the kit has no %s" % words[0])
    return chosen


def main():
    song, kit, out = sys.argv[1], sys.argv[2].rstrip("/"), sys.argv[3]
    steps = read_song(song)
    ids, names, instruments = kit_instruments(kit)
    chosen = instrument_for(names, ids)
    while len(steps) % STEPS_A_PATTERN:
        steps.append(0)
    patterns = []
    for p in range(len(steps) // STEPS_A_PATTERN):
        notes = []
        for s in range(STEPS_A_PATTERN):
            drum = steps[p * STEPS_A_PATTERN + s]
            if drum == 0:
                continue
            if drum == 9:  # any drum: a fixed walk through the eight, the same on every run
                drum = 1 + (p * 5 + s * 3) % 8
            notes.append("""    <note>
     <position>%d</position><leadlag>0</leadlag><velocity>0.8</velocity>
     <pan_L>0.5</pan_L><pan_R>0.5</pan_R><pitch>0</pitch><key>C0</key><length>-1</length>
     <instrument>%s</instrument><note_off>false</note_off><probability>1</probability>
    </note>""" % (s * TICKS_A_STEP, chosen[drum]))
        patterns.append("""  <pattern>
   <name>step%d</name><category>ketoba</category><size>%d</size><denominator>4</denominator>
   <noteList>
%s
   </noteList>
  </pattern>""" % (p + 1, STEPS_A_PATTERN * TICKS_A_STEP, "\n".join(notes)))
    groups = "\n".join("  <group><patternID>step%d</patternID></group>" % (p + 1) for p in range(len(patterns)))
    with open(out, "w", encoding="utf-8") as f:
        f.write("""<?xml version="1.0" encoding="UTF-8"?>
<song>
 <version>1.2.0</version>
 <bpm>%.3f</bpm>
 <volume>0.5</volume>
 <metronomeVolume>0</metronomeVolume>
 <name>ketoba bench</name>
 <author>ketoba bench</author>
 <notes></notes>
 <license>GPL</license>
 <loopEnabled>true</loopEnabled>
 <patternModeMode>true</patternModeMode>
 <mode>song</mode>
 <humanize_time>0</humanize_time>
 <humanize_velocity>0</humanize_velocity>
 <swing_factor>0</swing_factor>
 <componentList>
  <drumkitComponent><id>0</id><name>Main</name><volume>1</volume></drumkitComponent>
 </componentList>
 <instrumentList>
%s
 </instrumentList>
 <patternList>
%s
 </patternList>
 <patternSequence>
%s
 </patternSequence>
</song>
""" % (STEPS_A_SECOND * 60.0 / 4.0, "\n".join(instruments), "\n".join(patterns), groups))


if __name__ == "__main__":
    main()
