#!/usr/bin/env python3
"""Writes crowded.json, a crowded arena for name plates, the minimap and the
head-up display's benchmarks: 35 gladiators walking (every fifth with a lion,
every seventh with a bear, the 29th transformed), 200 creatures in a grid (levels
and difficulty words of every kind, some hurt), 30 crates, damage numbers from
hits, world, clan, private and system chat lines, and the holes locked.
Run it again after changing it: python3 make_crowded_script.py"""
import json, math, os

messages = []
def at(t, msg): messages.append({"at": t, "msg": msg})

words = ["", "", "red", "gold", "silver", "elite"]
enemies = []
for i in range(200):
    row, col = divmod(i, 20)
    enemies.append({"id": 1001 + i, "type": "wolf", "name": "Wolf %d" % (i + 1),
                    "x": -57 + col * 6, "z": -45 + row * 10, "ry": 0, "hp": 40 - (i % 5) * 7, "max": 40,
                    "anim": "idle", "enemy_level": 1 + (i * 7) % 30, "difficulty": words[i % len(words)]})
crates = [{"id": 1 + i, "x": -45 + (i % 10) * 10, "z": -50 + (i // 10) * 50, "hp": 3, "max": 3} for i in range(30)]
at(0.0, {"t": "arena_current", "id": 80})
at(0.0, {"t": "object_sync", "enemies": enemies, "crates": crates,
         "expected_total_enemies": len(enemies), "expected_total_crates": len(crates)})
at(0.0, {"t": "hole_locked"})

colours = ["#FFCC00", "#00FF00", "#66CCFF", "", "#FF4444"]
for n in range(35):
    a = 2 * math.pi * n / 35
    start = [round(40 * math.cos(a), 2), round(40 * math.sin(a), 2)]
    end = [round(-30 * math.cos(a), 2), round(-30 * math.sin(a), 2)]
    messages.append({"at": 0.2, "walk": {"id": 2001 + n, "from": start, "to": end, "seconds": 20 + n % 7, "rate": 5,
                                         "batch": n % 2 == 0,
                                         "with": {"name": "Gladiator %d" % (n + 1), "char": "quenari", "level": 1 + n,
                                                  "name_color": colours[n % len(colours)],
                                                  "hp": 100 - (n % 4) * 20, "max": 100}}})
for n in range(0, 35, 5):
    at(1.0, {"t": "item_used", "id": 2001 + n, "effect": "activate_companion_lion", "companion_duration_sec": 600})
for n in range(0, 35, 7):
    at(1.0, {"t": "item_used", "id": 2001 + n, "effect": "activate_companion_bear", "companion_duration_sec": 600})
at(1.0, {"t": "item_used", "id": 2029, "effect": "transform", "duration_sec": 600})
for i in range(20):
    at(2.0 + i * 0.1, {"t": "enemy_dmg", "id": 1001 + i * 9, "dmg": 5 + i, "hp": 30, "max": 40})
at(1.5, {"t": "system_notice", "text": "Willkommen in der vollen Arena."})
at(1.6, {"t": "chat", "msg_id": "cr-1", "id": 2001, "name": "Gladiator 1", "name_color": "#FFCC00", "text": "Ave!", "scope": "world"})
at(1.7, {"t": "chat", "msg_id": "cr-2", "id": 2002, "name": "Gladiator 2", "text": "Clan, zu mir!", "scope": "clan", "clan_id": 77})
at(1.8, {"t": "chat", "msg_id": "cr-3", "id": 2003, "name": "Gladiator 3", "name_color": "#66CCFF", "text": "Nur fuer dich.", "scope": "pn"})

out = {"comment": "Written by make_crowded_script.py: 35 walking gladiators (every fifth with a lion, every seventh with a bear, the 29th transformed), 200 creatures, 30 crates, damage numbers, chat lines of every scope and locked holes.",
       "messages": messages}
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "crowded.json"), "w") as f:
    json.dump(out, f, indent=1, ensure_ascii=False)
    f.write("\n")
