'''fprintd stand-in for python3-dbusmock

The manager and one device with the real interfaces of net.reactivated.Fprint
(Manager: GetDevices, GetDefaultDevice; Device: Claim, Release,
ListEnrolledFingers, VerifyStart, VerifyStop and the VerifyStatus signal).

Parameters (-p '{...}'): "device" (bool, default true), "enrolled" (finger
names, default ["right-index-finger"]) and "results" (the VerifyStatus results
one verification reports in order, default ["verify-match"]; empty: the reader
waits until VerifyStop). The same can be changed at run time with SetDevice,
SetEnrolled and SetResults on the manager's org.freedesktop.DBus.Mock
interface. GetCalls on the device object lists what a client asked for.
'''

import dbus
from gi.repository import GLib

from dbusmock import MOCK_IFACE, mockobject

BUS_NAME = 'net.reactivated.Fprint'
MAIN_OBJ = '/net/reactivated/Fprint/Manager'
MAIN_IFACE = 'net.reactivated.Fprint.Manager'
SYSTEM_BUS = True

DEVICE_PATH = '/net/reactivated/Fprint/Device/0'
DEVICE_IFACE = 'net.reactivated.Fprint.Device'
ERROR = 'net.reactivated.Fprint.Error.'
FINAL_RESULTS = ('verify-match', 'verify-no-match', 'verify-disconnected', 'verify-unknown-error')


def fail(name, text):
    raise dbus.exceptions.DBusException(text, name=ERROR + name)


def load(mock, parameters):
    mock.has_device = parameters.get('device', True)
    mock.enrolled = list(parameters.get('enrolled', ['right-index-finger']))
    mock.results = list(parameters.get('results', ['verify-match']))
    mock.claimed = False
    mock.verifying = False

    mock.AddObject(DEVICE_PATH, DEVICE_IFACE, {
        'name': dbus.String('Mock fingerprint reader', variant_level=1),
        'num-enroll-stages': dbus.Int32(5, variant_level=1),
        'scan-type': dbus.String('press', variant_level=1),
        'finger-present': dbus.Boolean(False, variant_level=1),
        'finger-needed': dbus.Boolean(False, variant_level=1),
    }, [])
    device = mockobject.objects[DEVICE_PATH]
    manager = mock

    def claim(self, _username):
        if manager.claimed:
            fail('AlreadyInUse', 'Device was already claimed')
        manager.claimed = True

    def release(self):
        if not manager.claimed:
            fail('ClaimDevice', 'Device was not claimed before use')
        manager.claimed = False
        manager.verifying = False

    def list_enrolled(self, _username):
        if not manager.enrolled:
            fail('NoEnrolledPrints', 'Failed to discover prints')
        return manager.enrolled

    def emit(results):
        if not manager.verifying or not results:
            return False
        result = results.pop(0)
        done = result in FINAL_RESULTS
        device.EmitSignal(DEVICE_IFACE, 'VerifyStatus', 'sb', [result, done])
        if done:
            manager.verifying = False
        elif results:
            GLib.timeout_add(5, emit, results)
        return False

    def verify_start(self, _finger):
        if not manager.claimed:
            fail('ClaimDevice', 'Device was not claimed before use')
        if manager.verifying:
            fail('AlreadyInUse', 'Verification already in progress')
        if not manager.enrolled:
            fail('NoEnrolledPrints', 'No prints enrolled')
        manager.verifying = True
        # The answer to VerifyStart goes out before the first status.
        GLib.timeout_add(5, emit, list(manager.results))

    def verify_stop(self):
        if not manager.claimed:
            fail('ClaimDevice', 'Device was not claimed before use')
        manager.verifying = False

    device.AddMethod(DEVICE_IFACE, 'Claim', 's', '', claim)
    device.AddMethod(DEVICE_IFACE, 'Release', '', '', release)
    device.AddMethod(DEVICE_IFACE, 'ListEnrolledFingers', 's', 'as', list_enrolled)
    device.AddMethod(DEVICE_IFACE, 'VerifyStart', 's', '', verify_start)
    device.AddMethod(DEVICE_IFACE, 'VerifyStop', '', '', verify_stop)


@dbus.service.method(MAIN_IFACE, in_signature='', out_signature='ao')
def GetDevices(self):
    return [dbus.ObjectPath(DEVICE_PATH)] if self.has_device else []


@dbus.service.method(MAIN_IFACE, in_signature='', out_signature='o')
def GetDefaultDevice(self):
    if not self.has_device:
        fail('NoSuchDevice', 'No devices available')
    return dbus.ObjectPath(DEVICE_PATH)


@dbus.service.method(MOCK_IFACE, in_signature='b', out_signature='')
def SetDevice(self, present):
    self.has_device = bool(present)


@dbus.service.method(MOCK_IFACE, in_signature='as', out_signature='')
def SetEnrolled(self, fingers):
    self.enrolled = list(fingers)


@dbus.service.method(MOCK_IFACE, in_signature='as', out_signature='')
def SetResults(self, results):
    self.results = list(results)
