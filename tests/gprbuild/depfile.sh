# Sourced by the gprbuild tests: reading a make-style dependency file the
# way gprbuild does.

# depfile_rules FILE: each rule of FILE as lines "target<TAB>T" then one
# "prerequisite<TAB>P" per prerequisite, with "\ " read as a blank. A line
# ending in a backslash goes on in the next; CR LF ends a line as LF does.
# The target is the text before the first colon that a blank or the line's
# end follows, as it stands.
depfile_rules() {
    tr -d '\r' <"$1" | awk '
        /\\$/ { held = held substr($0, 1, length($0) - 1) " "; next }
        {
            line = held $0; held = ""
            if (line ~ /^[ \t]*$/) next
            if (!match(line, /:([ \t]|$)/)) { print "malformed\t" line; next }
            print "target\t" substr(line, 1, RSTART - 1)
            rest = substr(line, RSTART + 1); name = ""
            for (i = 1; i <= length(rest); i++) {
                c = substr(rest, i, 1)
                if (c == "\\" && substr(rest, i + 1, 1) == " ") { name = name " "; i++ }
                else if (c == " " || c == "\t") { if (name != "") print "prerequisite\t" name; name = "" }
                else name = name c
            }
            if (name != "") print "prerequisite\t" name
        }'
}

# depfile_prerequisites FILE: the prerequisites of all rules, one a line.
depfile_prerequisites() {
    depfile_rules "$1" | sed -n 's/^prerequisite\t//p'
}
