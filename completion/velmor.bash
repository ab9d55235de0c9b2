# SPDX-License-Identifier: MIT
# bash completion for velmor: the options that velmor --help lists, the
# datum, grid and zone names that velmor --list gives, files, and ports
# (serial devices and usb:).

# The names the program $1 lists with --list=$2 (datums, grids, zones;
# further arguments go with it), as it would read them; names with spaces
# are left out.
_velmor_list() {
    local program=$1 what=$2
    shift 2
    "$program" --list="$what" "$@" 2>/dev/null | grep -v ' '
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

    local grid="" words
    case $prev in
    -d | -D)
        words=$(_velmor_list "$program" datums)
        ;;
    -g | -G)
        words=$(_velmor_list "$program" grids)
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
        words=$(_velmor_list "$program" zones -g "$grid")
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
    --speed)
        words="9600 19200 38400 57600 115200 auto"
        ;;
    --list)
        words="datums grids zones symbols formats"
        ;;
    -W | -R | -T)
        return 0  # names and numbers of the receiver or the file
        ;;
    *)
        [[ $cur == -* ]] || return 0
        # The options as the program's --help lists them.
        words=$("$program" --help 2>/dev/null | grep -oE '^ +(-[A-Za-z]|--[a-z][a-z-]*=?)(, --[a-z][a-z-]*)?' | tr -d ' ,' | sed 's/--/ --/g')
        ;;
    esac
    mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
    [[ -n $attached ]] && COMPREPLY=("${COMPREPLY[@]/#/$attached}")
    # No space after "--port=" and the like: the value comes next.
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null || :
    return 0
}
complete -F _velmor velmor
