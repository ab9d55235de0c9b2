# bash completion for velmor: the options that velmor --help lists, datum,
# grid and zone names from the databases the program would read, files, and
# ports (serial devices and usb:).

# The path of the database $2 (datum.cfg, grid.cfg) that the program $1
# would read, as its --version tells.
_velmor_database() {
    local line
    while IFS= read -r line; do
        case $line in
        "databases: "*) printf '%s\n' "${line#databases: }/$2"; return ;;
        "  $2: "*) printf '%s\n' "${line#  "$2": }"; return ;;
        esac
    done < <("$1" --version 2>/dev/null)
}

# The names defined by the keyword $2 (DATUM, GRID) in the database $1, with
# its aliases; names in quotes (with spaces) are left out.
_velmor_names() {
    awk -v key="$2:" '($1 == key || $1 == "ALIAS:") && $2 !~ /^"/ { print $2 }' "$1" 2>/dev/null
}

# The zones of the grid $2 (or of the grid it is an alias of) in the
# database $1.
_velmor_zones() {
    awk -v want="$2" '
        $1 == "ALIAS:" && $2 == want { target = $3 }
        $1 == "GRID:" { grid = $2 }
        $1 == "ZONE:" { zones[grid] = zones[grid] " " $2 }
        END { n = split(zones[want != "" && !(want in zones) ? target : want], z, " "); for (i = 1; i <= n; i++) print z[i] }
    ' "$1" 2>/dev/null
}

_velmor() {
    local program=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]} prev="" i
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    # "--port=DEV" arrives as "--port" "=" "DEV" (or "--port" "=" with
    # nothing typed yet).
    if [[ $prev == "=" && $COMP_CWORD -gt 1 ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == "=" ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 1]}
        cur=""
    fi

    # An argument may follow its letter in the same word: -dCH1903.
    local attached=""
    if [[ $cur == -[dDgGzZfFcC]?* ]]; then
        attached=${cur:0:2}
        prev=$attached
        cur=${cur:2}
    fi

    local grid="" db words
    case $prev in
    -d | -D)
        db=$(_velmor_database "$program" datum.cfg)
        words=$(_velmor_names "$db" DATUM)
        ;;
    -g | -G)
        db=$(_velmor_database "$program" grid.cfg)
        words=$(_velmor_names "$db" GRID)
        ;;
    -z | -Z)
        # The zones of the grid named before, if any.
        for ((i = 1; i < COMP_CWORD; i++)); do
            case ${COMP_WORDS[i]} in
            -g | -G) grid=${COMP_WORDS[i + 1]} ;;
            -g?* | -G?*) grid=${COMP_WORDS[i]:2} ;;
            esac
        done
        [[ -n $grid ]] || return 0
        db=$(_velmor_database "$program" grid.cfg)
        words=$(_velmor_zones "$db" "$grid")
        ;;
    -f | -F | -c | -C)
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        [[ -n $attached ]] && COMPREPLY=("${COMPREPLY[@]/#/$attached}")
        return 0
        ;;
    --port)
        words="com1 com2 com3 com4 usb: $(for p in '/dev/ttyS[0-9]*' '/dev/ttyUSB*' '/dev/ttyACM*' '/dev/serial/by-id/*'; do
            compgen -G "$p"
        done)"
        ;;
    -W | -R | -T)
        return 0  # names and numbers of the receiver or the file
        ;;
    *)
        [[ $cur == -* ]] || return 0
        # The options as the program's --help lists them.
        words=$("$program" --help 2>/dev/null | grep -oE '^ +(-[A-Za-z]|--[a-z][a-z-]*=?)(, --[a-z]+)?' | tr -d ' ,' | sed 's/--/ --/g')
        ;;
    esac
    mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
    [[ -n $attached ]] && COMPREPLY=("${COMPREPLY[@]/#/$attached}")
    # No space after "--port=": the device comes next.
    [[ ${COMPREPLY[*]} == "--port=" ]] && compopt -o nospace 2>/dev/null || :
    return 0
}
complete -F _velmor velmor
